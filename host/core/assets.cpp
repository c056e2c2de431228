/*
 * Looks up brotli-packed files by key and turns the path of a page request into one of them. The
 * table indexes its entries once, get() unpacks a hit into a new string, and
 * resolve_page_request() tries a short list of keys in order and pairs the bytes with a MIME type.
 * The table holds only views of the entries and their keys, so that data must outlive it.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <memory>

#include "text/text.hpp"

namespace zb {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> dec(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!dec) return std::nullopt;
  std::string out;
  const uint8_t* next_in = data;
  size_t avail_in = size;
  std::array<uint8_t, 1 << 16> chunk{};
  for (;;) {
    uint8_t* next_out = chunk.data();
    size_t avail_out = chunk.size();
    const auto rc = BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is collected before the result code is read, because the call that ends the stream
    // can also leave its last bytes in the chunk.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or a stream cut short
  }
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

AssetTable::AssetTable(std::span<const PackedAsset> entries) : entries_(entries) {
  index_.reserve(entries.size());
  // emplace keeps the first entry when two share a key.
  for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].key, i);
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  const PackedAsset& a = entries_[it->second];
  return brotli_decompress(a.data, a.size);
}

std::string_view mime_for_key(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},  {".css", "text/css"},   {".js", "text/javascript"},
      {".png", "image/png"},   {".webp", "image/webp"}, {".svg", "image/svg+xml"},
  };
  for (const auto& [ext, mime] : kTypes)
    if (ends_with(key, ext)) return mime;
  return "application/octet-stream";
}

std::optional<ResolvedAsset> resolve_page_request(const AssetTable& table, std::string_view url_path) {
  std::string_view raw = url_path;
  // One slash is dropped before decoding, so "/" becomes empty and then "index.html", while an
  // encoded slash at the end stays part of the path.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = text::percent_decode_lossy(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // For "/docs/" the keys are "/docs", "/docs.html", "/docs/index.html" and at last "/index.html".
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    if (!table.contains(key)) continue;
    auto bytes = table.get(key);
    if (!bytes) return std::nullopt;  // a corrupt stream is a build fault; answer not found
    return ResolvedAsset{key, mime_for_key(key), std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace zb
