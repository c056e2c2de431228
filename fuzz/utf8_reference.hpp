#pragma once
// A second, deliberately plain UTF-8 reader for the targets to compare the text helpers with:
// it decodes by bit masks and then rejects overlong forms, surrogates and values past U+10FFFF,
// where the helpers narrow the allowed range of each byte instead.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zb::fuzz {

/// The code points of well-formed UTF-8; nothing for any ill-formed text.
inline std::optional<std::u32string> decode_utf8_strict(std::string_view s) {
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t more;
    char32_t cp;
    if (b < 0x80) {
      more = 0, cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, cp = b & 0x07;
    } else {
      return std::nullopt;
    }
    if (s.size() - i <= more) return std::nullopt;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < kSmallest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out += cp;
    i += more + 1;
  }
  return out;
}

/// Whether the whole text is exactly one well-formed character.
inline std::optional<char32_t> single_code_point(std::string_view s) {
  const auto cps = decode_utf8_strict(s);
  if (!cps || cps->size() != 1) return std::nullopt;
  return (*cps)[0];
}

/// A decimal number as the position file allows it: an optional sign; digits, a point with
/// digits, or both; an optional exponent with at least one digit.
inline bool is_decimal_form(std::string_view p) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
    return i - from;
  };
  if (i < p.size() && (p[i] == '+' || p[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < p.size() && p[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < p.size() && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    if (i < p.size() && (p[i] == '+' || p[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == p.size();
}

}  // namespace zb::fuzz
