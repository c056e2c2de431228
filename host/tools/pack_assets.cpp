// Build-time packer: compresses every front-end file into a C++ source, computes the script
// policy sources (of the two scripts and of every page's inline scripts) and decodes the default window icon from the first image of the .ico file.
//   pack_assets <src-dir> <icon.ico> <out.cpp>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string brotli(const std::string& data) {
  size_t out_size = BrotliEncoderMaxCompressedSize(data.size());
  if (out_size == 0) out_size = data.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(out_size);
  return out;
}

std::string sha256_source(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

// The digests of the inline scripts of an HTML page: the text between each opening <script> tag
// that names no src attribute and the next </script>, as the browser hashes it.
std::vector<std::string> inline_script_sources(const std::string& html) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = html.find("<script", at)) != std::string::npos) {
    const size_t tag_end = html.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::string tag = html.substr(at, tag_end - at);
    const size_t close = html.find("</script>", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src=") == std::string::npos) out.push_back(sha256_source(html.substr(tag_end + 1, close - tag_end - 1)));
    at = close;
  }
  return out;
}

uint32_t le32(const std::string& s, size_t at) {
  if (at + 4 > s.size()) throw std::runtime_error("icon file truncated");
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t le16(const std::string& s, size_t at) {
  if (at + 2 > s.size()) throw std::runtime_error("icon file truncated");
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

// Only the 32 x 32 DIB form is accepted: it is what icon tools write for small sizes, and a
// PNG-compressed first image would need a PNG decoder in the build for one image.
std::vector<uint8_t> decode_first_icon(const std::string& ico) {
  if (le16(ico, 0) != 0 || le16(ico, 2) != 1 || le16(ico, 4) == 0) throw std::runtime_error("not an .ico file");
  const unsigned w = uint8_t(ico[6]) ? uint8_t(ico[6]) : 256, h = uint8_t(ico[7]) ? uint8_t(ico[7]) : 256;
  if (w != 32 || h != 32) throw std::runtime_error("the first icon image must be 32 x 32");
  const uint32_t size = le32(ico, 6 + 8), offset = le32(ico, 6 + 12);
  if (offset + size > ico.size()) throw std::runtime_error("icon image outside the file");
  const std::string img = ico.substr(offset, size);
  if (img.rfind("\x89PNG", 0) == 0) throw std::runtime_error("the first icon image must be a DIB, not PNG");
  const uint32_t hdr = le32(img, 0);
  const int32_t bw = int32_t(le32(img, 4)), bh2 = int32_t(le32(img, 8));
  const uint16_t bpp = le16(img, 14);
  if (bw != 32 || (bh2 != 64 && bh2 != 32)) throw std::runtime_error("unexpected DIB size");
  if (bpp != 32) throw std::runtime_error("the first icon image must be 32 bits per pixel");
  const size_t pixels = hdr;
  const size_t mask_at = pixels + 32 * 32 * 4;
  const size_t mask_stride = 4;  // 32 bits per row, already a multiple of 4 bytes
  if (mask_at > img.size()) throw std::runtime_error("DIB pixels truncated");
  std::vector<uint8_t> rgba(32 * 32 * 4);
  bool any_alpha = false;
  for (size_t i = 0; i < 32 * 32; ++i) any_alpha |= uint8_t(img[pixels + i * 4 + 3]) != 0;
  for (int row = 0; row < 32; ++row) {
    const int src_row = 31 - row;  // DIB rows run from the bottom
    for (int col = 0; col < 32; ++col) {
      const size_t s = pixels + (size_t(src_row) * 32 + col) * 4;
      uint8_t* d = &rgba[(size_t(row) * 32 + col) * 4];
      d[0] = uint8_t(img[s + 2]);
      d[1] = uint8_t(img[s + 1]);
      d[2] = uint8_t(img[s + 0]);
      uint8_t a = uint8_t(img[s + 3]);
      if (!any_alpha) {
        const size_t m = mask_at + size_t(src_row) * mask_stride + col / 8;
        const bool transparent = m < img.size() && (uint8_t(img[m]) >> (7 - col % 8)) & 1;
        a = transparent ? 0 : 255;
      }
      d[3] = a;
    }
  }
  return rgba;
}

void write_bytes(std::ostream& out, const std::string& name, const uint8_t* data, size_t n, bool exported = false) {
  out << (exported ? "extern " : "") << "const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < n; ++i) {
    if (i % 24 == 0) out << "\n";
    out << unsigned(data[i]) << ',';
  }
  if (n == 0) out << "0";
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pack_assets <src-dir> <icon.ico> <out.cpp>\n";
    return 2;
  }
  try {
    const fs::path src = argv[1];
    std::vector<std::string> keys;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
      if (!e.is_regular_file()) continue;
      keys.push_back("/" + fs::relative(e.path(), src).generic_string());
    }
    std::sort(keys.begin(), keys.end());

    std::ostringstream out;
    out << "// Generated by pack_assets; do not edit.\n#include \"assets.hpp\"\n\nnamespace zb::generated {\nnamespace {\n";
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string packed = brotli(read_file(src / keys[i].substr(1)));
      write_bytes(out, "a" + std::to_string(i), reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
    }
    out << "}  // namespace\n\nextern const PackedAsset kEntries[] = {\n";
    for (size_t i = 0; i < keys.size(); ++i)
      out << "  {\"" << keys[i] << "\", a" << i << ", sizeof a" << i << "},\n";
    if (keys.empty()) out << "  {\"\", nullptr, 0},\n";
    out << "};\nextern const std::size_t kEntryCount = " << keys.size() << ";\n";

    auto policy = [&](const char* name) {
      const fs::path p = src / name;
      return fs::exists(p) ? sha256_source(read_file(p)) : std::string();
    };
    out << "extern const std::string_view kPolicySources[2] = {\"" << policy("i18n.js") << "\", \""
        << policy("renderer.js") << "\"};\n";

    std::vector<std::string> inline_sources;
    for (const std::string& key : keys)
      if (key.size() > 5 && key.compare(key.size() - 5, 5, ".html") == 0)
        for (std::string& source : inline_script_sources(read_file(src / key.substr(1))))
          if (std::find(inline_sources.begin(), inline_sources.end(), source) == inline_sources.end())
            inline_sources.push_back(std::move(source));
    out << "extern const std::string_view kInlineScriptSources[] = {";
    for (const std::string& source : inline_sources) out << "\"" << source << "\", ";
    if (inline_sources.empty()) out << "\"\"";
    out << "};\nextern const std::size_t kInlineScriptSourceCount = " << inline_sources.size() << ";\n";

    const std::vector<uint8_t> icon = decode_first_icon(read_file(argv[2]));
    write_bytes(out, "kDefaultIcon", icon.data(), icon.size(), true);
    out << "extern const std::size_t kDefaultIconSize = " << icon.size() << ";\n}  // namespace zb::generated\n";

    // Only replace the output when it changed, so an unchanged front end rebuilds nothing.
    const std::string text = out.str();
    const fs::path dest = argv[3];
    if (fs::exists(dest) && read_file(dest) == text) return 0;
    const fs::path tmp = dest.string() + ".tmp";
    std::ofstream(tmp, std::ios::binary) << text;
    fs::rename(tmp, dest);
  } catch (const std::exception& e) {
    std::cerr << "pack_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
