#include "services/icon_data.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace zb::services {
namespace {
// EVP_EncodeBlock takes an int length; whole groups of three bytes per chunk keep the
// concatenated output free of inner padding.
constexpr std::size_t kChunkBytes = 3 * 1024 * 1024;
}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::string buf;
  for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
    const std::size_t n = std::min(kChunkBytes, bytes.size() - at);
    buf.resize((n + 2) / 3 * 4 + 1);  // EVP_EncodeBlock writes a terminating NUL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(buf.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n));
    out.append(buf.data(), static_cast<std::size_t>(written));
  }
  return out;
}

std::string png_data_url(std::string_view png_bytes) {
  return std::string(kPngDataUrlPrefix) + base64_encode(png_bytes);
}

}  // namespace zb::services
