// Page request paths against a small in-memory asset table. A request resolves to a key of the
// table only: the first of the four candidate keys the table holds, with that file's bytes and
// the key's MIME type; it fails only when no candidate is there or the one found is corrupt.
// Slashes written as "%2F" find what the plain path finds.
#include <brotli/encode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"
#include "check.hpp"
#include "text/text.hpp"

namespace {

std::string compress(const std::string& s) {
  std::size_t n = BrotliEncoderMaxCompressedSize(s.size()) + 64;
  std::string out(n, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                        reinterpret_cast<const std::uint8_t*>(s.data()), &n, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

struct Table {
  std::map<std::string, std::string> files;  // key -> content; an empty content is stored corrupt
  std::vector<std::string> packed;
  std::vector<zb::PackedAsset> entries;
  std::unique_ptr<zb::AssetTable> table;

  explicit Table(std::map<std::string, std::string> f) : files(std::move(f)) {
    packed.reserve(files.size());
    for (const auto& [key, body] : files) {
      packed.push_back(body.empty() ? std::string("\xff\x00\x13garbage", 10) : compress(body));
      entries.push_back({key, reinterpret_cast<const unsigned char*>(packed.back().data()), packed.back().size()});
    }
    table = std::make_unique<zb::AssetTable>(entries);
  }
};

// The shape of the real table, with keys that tempt the rules: a nested index page, a name with
// a blank and a non-ASCII one, a literal percent, a key ending in "/", and a corrupt stream.
const std::map<std::string, std::string> kFiles = {
    {"/index.html", "<bar>"},
    {"/splash.html", "<splash>"},
    {"/renderer.js", "js"},
    {"/styles.css", "css"},
    {"/assets/logo.png", "png"},
    {"/assets/flags/fr.webp", "webp"},
    {"/assets/flags/nl.svg", "svg"},
    {"/docs/index.html", "<docs>"},
    {"/a b.html", "<blank>"},
    {"/\u00e9t\u00e9.css", "accent"},
    {"/100%.js", "percent"},
    {"/dir/", "slash"},
    {"/broken.js", ""},
};

const Table& full_table() {
  static const Table t(kFiles);
  return t;
}

const Table& table_without_bar_page() {
  static const Table t = [] {
    auto files = kFiles;
    files.erase("/index.html");
    return Table(files);
  }();
  return t;
}

std::vector<std::string> candidates(std::string_view url_path) {
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  std::string path = zb::text::percent_decode_lossy(url_path);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);
  return {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
}

std::optional<zb::ResolvedAsset> check_resolve(const Table& t, std::string_view url_path) {
  auto resolved = zb::resolve_page_request(*t.table, url_path);

  const std::string* first_held = nullptr;
  std::vector<std::string> keys = candidates(url_path);
  for (const std::string& key : keys)
    if (t.files.count(key)) {
      first_held = &key;
      break;
    }

  if (!resolved) {
    ZB_FUZZ_CHECK(!first_held || t.files.at(*first_held).empty());
    return resolved;
  }
  ZB_FUZZ_CHECK(first_held && resolved->key == *first_held);
  ZB_FUZZ_CHECK(t.table->contains(resolved->key));
  ZB_FUZZ_CHECK(resolved->bytes == t.files.at(resolved->key));
  ZB_FUZZ_CHECK(resolved->mime == zb::mime_for_key(resolved->key));
  return resolved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);

  const auto plain = check_resolve(full_table(), path);
  // With the bar page there, only the corrupt file can fail a request.
  if (!plain) {
    const auto keys = candidates(path);
    ZB_FUZZ_CHECK(std::find(keys.begin(), keys.end(), "/broken.js") != keys.end());
  }
  check_resolve(table_without_bar_page(), path);

  // Every slash but a final one written as %2F.
  std::string escaped;
  for (std::size_t i = 0; i < path.size(); ++i)
    escaped += (path[i] == '/' && i + 1 != path.size()) ? std::string("%2F") : std::string(1, path[i]);
  const auto via_escapes = check_resolve(full_table(), escaped);
  ZB_FUZZ_CHECK(plain.has_value() == via_escapes.has_value());
  if (plain) ZB_FUZZ_CHECK(plain->key == via_escapes->key);
  return 0;
}
