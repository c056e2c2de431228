/*
 * Checks how page requests turn into asset bytes, first on small tables packed inside the tests
 * and then on the assets built into the program. The small tables are made by compressing short
 * strings with Brotli and handing AssetTable pointers to the results, so those strings have to
 * outlive the table. Requests then go through resolve_page_request, which picks a key, a MIME type
 * and the unpacked bytes. The embedded tests compare the built-in table, the script policy hashes
 * and the default icon with the source tree or with fixed values.
 */
#include "assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <sstream>

namespace zb {
namespace {

// n goes in as the capacity of the buffer and comes back as the number of bytes written, so the
// string is sized for the worst case first and cut to the real length afterwards. Without the cut,
// trailing zero bytes would be counted as part of the stream.
std::string compress(const std::string& s) {
  size_t n = BrotliEncoderMaxCompressedSize(s.size()) + 64;
  std::string out(n, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                                    reinterpret_cast<const uint8_t*>(s.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(n);
  return out;
}

// A small table with the same shape as the real one: pages, a script, nested images.
struct SmallTable {
  std::vector<std::pair<std::string, std::string>> files = {
      {"/index.html", "<bar>"},
      {"/splash.html", "<splash>"},
      {"/renderer.js", "js"},
      {"/styles.css", "css"},
      {"/assets/logo.png", "png"},
      {"/assets/flags/fr.webp", "webp"},
      {"/assets/flags/nl.svg", "svg"},
      {"/docs/index.html", "<docs>"},
  };
  // Owns the compressed bytes that entries points into. It is declared before table, so it is
  // destroyed after it.
  std::vector<std::string> packed;
  std::vector<PackedAsset> entries;
  std::unique_ptr<AssetTable> table;
  SmallTable() {
    packed.reserve(files.size());
    for (const auto& [key, body] : files) packed.push_back(compress(body));
    // Pointers are taken in a second loop, once packed has stopped growing. Short strings can keep
    // their bytes inside the string object, so a reallocation of the vector would move them and
    // leave earlier pointers dangling.
    for (std::size_t i = 0; i < files.size(); ++i)
      entries.push_back({files[i].first, reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size()});
    table = std::make_unique<AssetTable>(entries);
  }
};

struct ResolveCase {
  // Becomes the last part of the test name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* behaviour;
  const char* path;
  const char* key;
  const char* mime;
};

class Resolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, FindsTheAsset) {
  SmallTable t;
  const auto r = resolve_page_request(*t.table, GetParam().path);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->key, GetParam().key);
  EXPECT_EQ(r->mime, GetParam().mime);
  // The expected body is read from the same table by key, so every key in the cases must name a
  // file in SmallTable.
  const std::string expected_body = *t.table->get(GetParam().key);
  EXPECT_EQ(r->bytes, expected_body);
}

// The cases pin the fallback order by its results: "/splash" has no exact match and gets
// "/splash.html", "/docs" gets "/docs/index.html", and a path that matches nothing gets
// "/index.html". Percent escapes are decoded before the lookup, so "%2F" acts as a slash.
INSTANTIATE_TEST_SUITE_P(
    Assets, Resolve,
    ::testing::Values(ResolveCase{"root", "/", "/index.html", "text/html"},
                      ResolveCase{"empty", "", "/index.html", "text/html"},
                      ResolveCase{"html_fallback", "/splash", "/splash.html", "text/html"},
                      ResolveCase{"directory_is_bar_page", "/assets/", "/index.html", "text/html"},
                      ResolveCase{"case_mismatch_is_bar_page", "/Splash.html", "/index.html", "text/html"},
                      ResolveCase{"missing_flag_is_bar_page", "/assets/flags/xx.webp", "/index.html", "text/html"},
                      ResolveCase{"encoded_slashes", "/assets%2Fflags%2Ffr.webp", "/assets/flags/fr.webp", "image/webp"},
                      ResolveCase{"trailing_slash_dropped", "/renderer.js/", "/renderer.js", "text/javascript"},
                      ResolveCase{"index_fallback", "/docs", "/docs/index.html", "text/html"},
                      ResolveCase{"no_leading_slash", "styles.css", "/styles.css", "text/css"},
                      ResolveCase{"svg", "/assets/flags/nl.svg", "/assets/flags/nl.svg", "image/svg+xml"},
                      ResolveCase{"png", "/assets/logo.png", "/assets/logo.png", "image/png"},
                      ResolveCase{"invalid_utf8_escape_is_bar_page", "/%FF%FE", "/index.html", "text/html"}),
    [](const auto& param_info) { return std::string(param_info.param.behaviour); });

// The bar page is the last resort, so a miss can be seen only in a table that has no
// "/index.html". The ".html" fallback still works there.
TEST(Assets, NotFoundOnlyWithoutBarPage) {
  const std::string packed = compress("x");
  const PackedAsset only[] = {{"/splash.html", reinterpret_cast<const unsigned char*>(packed.data()), packed.size()}};
  AssetTable t(only);
  EXPECT_FALSE(resolve_page_request(t, "/nothing").has_value());
  EXPECT_TRUE(resolve_page_request(t, "/splash").has_value());
}

TEST(Assets, GetDecompressesAFreshBufferEachCallAndRefusesCorruptStreams) {
  SmallTable t;
  auto a = t.table->get("/styles.css");
  auto b = t.table->get("/styles.css");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, "css");
  // Both results are alive at this point, so different addresses prove that the two calls share no
  // buffer.
  EXPECT_NE(a->data(), b->data());
  EXPECT_FALSE(t.table->get("/STYLES.css").has_value());

  // Keeps the first 5 bytes of the stream, which ends it too early. The table is still built from
  // it, and the failure shows up as an empty result from get.
  const std::string cut = compress(std::string(5000, 'z')).substr(0, 5);
  const PackedAsset broken[] = {{"/index.html", reinterpret_cast<const unsigned char*>(cut.data()), cut.size()}};
  AssetTable bad(broken);
  EXPECT_FALSE(bad.get("/index.html").has_value());
}

TEST(Assets, MimeByExtension) {
  EXPECT_EQ(mime_for_key("/a.html"), "text/html");
  EXPECT_EQ(mime_for_key("/a.css"), "text/css");
  EXPECT_EQ(mime_for_key("/a.js"), "text/javascript");
  EXPECT_EQ(mime_for_key("/a.png"), "image/png");
  EXPECT_EQ(mime_for_key("/a.webp"), "image/webp");
  EXPECT_EQ(mime_for_key("/a.svg"), "image/svg+xml");
  // An extension that is not known falls back to the generic binary type.
  EXPECT_EQ(mime_for_key("/a.bin"), "application/octet-stream");
}

// Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison needs. A
// file that cannot be opened gives an empty string, so the mismatch appears in the caller's
// comparison.
std::string read_source(const std::string& rel) {
  std::ifstream in(std::string(ZB_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string policy_of(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // A 32-byte digest encodes to 44 characters and a terminating zero, which fits in 64 bytes. The
  // zero is what lets the buffer be read as a C string below.
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

TEST(EmbeddedAssets, HoldsEveryFrontEndFileByteForByte) {
  const AssetTable& t = embedded_assets();
  const char* expected[] = {"/index.html",    "/splash.html",        "/renderer.js",       "/i18n.js",
                            "/page.js",       "/results.js",         "/suggest.js",        "/keywords.js",
                            "/hotkey.js",     "/installed_apps.js",  "/overflow.js",       "/direction.js",
                            "/edge.js",       "/panel_closing.js",   "/styles.css",        "/assets/logo.png",
                            "/answers.js",     "/ranking.js",         "/announce.js"};
  for (const char* key : expected) {
    SCOPED_TRACE(key);
    const auto bytes = t.get(key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, read_source(std::string("src") + key));
  }
  // Flags are checked for presence, not for content.
  for (const char* code : {"fr", "en", "es", "de", "pt", "zh", "hi", "ar", "ru", "id", "ja", "it", "tr", "ko"})
    EXPECT_TRUE(t.contains(std::string("/assets/flags/") + code + ".webp")) << code;
  for (const char* code : {"nl", "pl", "vi"}) EXPECT_TRUE(t.contains(std::string("/assets/flags/") + code + ".svg"));
  // 19 files, 14 WebP flags and 3 SVG flags make 36, so an embedded file that is missing from
  // these lists fails here.
  EXPECT_EQ(t.size(), 36u);
}

TEST(EmbeddedAssets, PolicySourcesAreTheScriptDigests) {
  // The order matters: the i18n script comes first and the renderer second.
  const auto sources = script_policy_sources();
  EXPECT_EQ(sources[0], policy_of(read_source("src/i18n.js")));
  EXPECT_EQ(sources[1], policy_of(read_source("src/renderer.js")));
  EXPECT_EQ(sources[0].substr(0, 8), "'sha256-");
}

TEST(EmbeddedAssets, DefaultIconIsThe32PixelRgbaImage) {
  const auto icon = default_window_icon();
  ASSERT_EQ(icon.size(), 4096u);
  auto px = [&](int x, int y) {
    // Rows are stored top to bottom with 4 bytes a pixel: (16, 16) starts at (16 * 32 + 16) * 4 =
    // 2112, and (31, 31) at 4092, the last pixel of the 4096 bytes.
    const auto* p = &icon[(static_cast<std::size_t>(y) * 32 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // Rounded corners are transparent; the white stroke crosses the centre; the tile is violet.
  EXPECT_EQ(px(0, 0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(px(31, 31), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(px(16, 16), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(px(4, 4), (std::array<int, 4>{135, 70, 228, 255}));
}

}  // namespace
}  // namespace zb
