#pragma once
// The front-end files, brotli-compressed into the program at build time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zb {

/// One packed file: its key ("/" + path under src/) and its brotli stream.
struct PackedAsset {
  std::string_view key;
  const unsigned char* data;
  std::size_t size;
};

/// Read-only map from key to compressed file; lookups need no lock.
class AssetTable {
 public:
  explicit AssetTable(std::span<const PackedAsset> entries);

  /// Decompresses the file under `key` into a fresh buffer; nothing when absent or corrupt.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const { return index_.count(key) != 0; }
  std::size_t size() const { return entries_.size(); }
  std::span<const PackedAsset> entries() const { return entries_; }

 private:
  std::span<const PackedAsset> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

/// A page request resolved to a file of the table.
struct ResolvedAsset {
  std::string key;
  std::string_view mime;
  std::string bytes;
};

/// Finds the file that answers a request path: exact key, then ".html", then "/index.html",
/// then the bar page; nothing only when even the bar page is missing.
std::optional<ResolvedAsset> resolve_page_request(const AssetTable& table, std::string_view url_path);

/// The MIME type that the key's extension calls for ("application/octet-stream" otherwise).
std::string_view mime_for_key(std::string_view key);

/// The table compiled into this program.
const AssetTable& embedded_assets();

/// 'sha256-…' sources of "i18n.js" then "renderer.js".
std::array<std::string_view, 2> script_policy_sources();

/// 'sha256-…' sources of the inline scripts of every page of the table, each once.
std::span<const std::string_view> inline_script_policy_sources();

inline constexpr std::size_t kIconSide = 32;
inline constexpr std::size_t kIconBytes = kIconSide * kIconSide * 4;

/// The default window icon: 32 x 32 RGBA, rows from the top; empty if the build had none.
std::span<const std::uint8_t> default_window_icon();

}  // namespace zb
