#include "text/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zb::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; returns the length consumed and the code point,
// or length 0 for an invalid sequence (then `bad` holds how many bytes to replace).
struct Decoded {
  size_t len;
  char32_t cp;
  size_t bad;
};

Decoded decode_one(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, b0, 0};
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 0, 1};
  }
  size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {0, 0, k};
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = (k == 1) ? lo : 0x80;
    const unsigned char h = (k == 1) ? hi : 0xBF;
    if (b < l || b > h) return {0, 0, k};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {need + 1, cp, 0};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a well-formed decimal (digits, point, exponent; no sign) is below one in magnitude:
// its first significant digit stands at a negative power of ten once the exponent is applied.
// The sign of the exponent alone does not tell: "0.000…1" has none, "1000…e-1" a negative one.
bool below_one(std::string_view mant) {
  const size_t e = mant.find_first_of("eE");
  const std::string_view digits = mant.substr(0, e);
  const size_t point = std::min(digits.find('.'), digits.size());
  const size_t first = digits.find_first_of("123456789");
  if (first == std::string_view::npos) return true;
  long long power = first < point ? static_cast<long long>(point - first) - 1
                                  : -static_cast<long long>(first - point);
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    const bool negative = mant[i] == '-';
    if (mant[i] == '+' || mant[i] == '-') ++i;
    // Saturated: any exponent this large already decides the outcome.
    long long exponent = 0;
    for (; i < mant.size(); ++i) exponent = std::min(exponent * 10 + (mant[i] - '0'), 1'000'000'000'000LL);
    power += negative ? -exponent : exponent;
  }
  return power < 0;
}

}  // namespace

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_ws(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    const Decoded d = decode_one(s, start);
    if (d.len == 0 || !is_unicode_white_space(d.cp)) break;
    start += d.len;
  }
  // Scan forward remembering where the last non-white run ended; UTF-8 cannot be walked
  // backwards safely when the text may hold invalid bytes.
  size_t end = start;
  size_t i = start;
  while (i < s.size()) {
    const Decoded d = decode_one(s, i);
    if (d.len == 0) {
      i += d.bad;
      end = i;
      continue;
    }
    i += d.len;
    if (!is_unicode_white_space(d.cp)) end = i;
  }
  return s.substr(start, end - start);
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Decoded d = decode_one(s, i);
    if (d.len == 0) return false;
    i += d.len;
  }
  return true;
}

std::optional<std::vector<std::string_view>> split_unicode_ws(std::string_view s) {
  std::vector<std::string_view> pieces;
  size_t piece_start = std::string_view::npos;
  size_t i = 0;
  while (i < s.size()) {
    const Decoded d = decode_one(s, i);
    if (d.len == 0) return std::nullopt;
    if (is_unicode_white_space(d.cp)) {
      if (piece_start != std::string_view::npos) pieces.push_back(s.substr(piece_start, i - piece_start));
      piece_start = std::string_view::npos;
    } else if (piece_start == std::string_view::npos) {
      piece_start = i;
    }
    i += d.len;
  }
  if (piece_start != std::string_view::npos) pieces.push_back(s.substr(piece_start));
  return pieces;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Decoded d = decode_one(bytes, i);
    if (d.len == 0) {
      append_utf8(out, kReplacement);
      i += d.bad;
    } else {
      out.append(bytes.substr(i, d.len));
      i += d.len;
    }
  }
  return out;
}

std::string escape_control(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Decoded d = decode_one(s, i);
    if (d.len == 0) {
      // Each byte of an invalid sequence on its own, so the log shows exactly what arrived.
      for (size_t k = 0; k < d.bad; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
      i += d.bad;
      continue;
    }
    const char32_t cp = d.cp;
    if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else if (cp >= 0x80 && cp <= 0x9F) {
      // C1 controls: some terminals read U+009B as the start of an escape sequence.
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else if (cp == '\\') {
      out += "\\\\";
    } else {
      out.append(s.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

std::string percent_decode_lossy(std::string_view s) {
  std::string raw;
  raw.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int h = hex_value(s[i + 1]);
      const int l = hex_value(s[i + 2]);
      if (h >= 0 && l >= 0) {
        raw += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    raw += s[i];
  }
  return utf8_lossy(raw);
}

std::optional<double> parse_decimal(std::string_view p) {
  size_t i = 0;
  if (i < p.size() && (p[i] == '+' || p[i] == '-')) ++i;
  const size_t mant_start = i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i, ++int_digits;
  if (i < p.size() && p[i] == '.') {
    ++i;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < p.size() && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    if (i < p.size() && (p[i] == '+' || p[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != p.size()) return std::nullopt;
  // from_chars takes no leading '+', and needs a digit before a bare fraction point.
  std::string norm;
  if (p[0] == '-') norm += '-';
  std::string_view mant = p.substr(mant_start);
  if (mant[0] == '.') norm += '0';
  norm.append(mant);
  double v = 0;
  const auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as a float reader would.
    const bool neg = p[0] == '-';
    v = below_one(mant) ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
    return v;
  }
  if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) return std::nullopt;
  return v;
}

std::string format_plain_shortest(double v) {
  // The shortest significant digits come from the scientific form; they are then written out
  // positionally, so 1e300 is "1" and 300 zeros rather than the exact binary expansion.
  if (!std::isfinite(v)) return "0";  // JSON carries no such value; never read past the digits
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (r.ec != std::errc()) return "0";
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  std::size_t i = 0;
  if (s[0] == '-') {
    out += '-';
    i = 1;
  }
  const std::size_t e = s.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k)
    if (s[k] != '.') digits += s[k];
  int exp = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  const int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

double float_as_shortest_double(float f) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

}  // namespace zb::text
