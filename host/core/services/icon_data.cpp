/*
 * Encodes bytes as Base64 text and puts the PNG prefix in front, without checking that they are a
 * PNG.
 */
#include "services/icon_data.hpp"

namespace zb::services {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // The casts matter where char is signed: a byte above 0x7F would otherwise extend its sign
    // over the other bytes' bits.
    const unsigned v = (static_cast<unsigned char>(bytes[at]) << 16) |
                       (static_cast<unsigned char>(bytes[at + 1]) << 8) | static_cast<unsigned char>(bytes[at + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left, padded with zero bits: "A" alone becomes "QQ==".
  if (const std::size_t rest = bytes.size() - at; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[at]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string png_data_url(std::string_view png_bytes) {
  return std::string(kPngDataUrlPrefix) + base64_encode(png_bytes);
}

}  // namespace zb::services
