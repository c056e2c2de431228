// The text helpers against a plain UTF-8 reader and the C library's number reader: trimming
// removes exactly the white space at both ends, splitting keeps every other character in order,
// lossy reading always gives well-formed text, the decimal reader accepts exactly the decimal
// form with strtod's value, and the plain shortest form of a finite double reads back as itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.hpp"
#include "text/text.hpp"
#include "utf8_reference.hpp"

namespace {

namespace t = zb::text;
using zb::fuzz::decode_utf8_strict;

// Ill-formed bytes count as not white, so a trim that cuts a character in two fails in check_trim.
bool all_white(std::string_view s) {
  const auto cps = decode_utf8_strict(s);
  if (!cps) return false;
  for (char32_t cp : *cps)
    if (!t::is_unicode_white_space(cp)) return false;
  return true;
}

// True when the text begins (or ends) with one well-formed white-space character.
bool white_at_front(std::string_view s) {
  // UTF-8 takes at most four bytes per character, so the shortest prefix that decodes decides.
  // U+3000 is E3 80 80: lengths 1 and 2 give nothing, length 3 does.
  for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n)
    if (auto cp = zb::fuzz::single_code_point(s.substr(0, n))) return t::is_unicode_white_space(*cp);
  return false;
}
bool white_at_back(std::string_view s) {
  // Here the suffix grows backwards, because a continuation byte alone is no character until its
  // lead byte is included.
  for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n)
    if (auto cp = zb::fuzz::single_code_point(s.substr(s.size() - n))) return t::is_unicode_white_space(*cp);
  return false;
}

void check_trim(std::string_view s) {
  const std::string_view trimmed = t::trim_unicode_ws(s);
  // The result must be a view into the input, even when empty; the pointer subtraction below
  // depends on it.
  ZB_FUZZ_CHECK(trimmed.data() >= s.data() && trimmed.data() + trimmed.size() <= s.data() + s.size());
  const std::size_t front = static_cast<std::size_t>(trimmed.data() - s.data());
  ZB_FUZZ_CHECK(all_white(s.substr(0, front)));
  ZB_FUZZ_CHECK(all_white(s.substr(front + trimmed.size())));
  // The two checks above prove that only white space was removed, this one that none was left at
  // either end.
  ZB_FUZZ_CHECK(!white_at_front(trimmed) && !white_at_back(trimmed));
  ZB_FUZZ_CHECK(t::trim_unicode_ws(trimmed) == trimmed);
}

void check_split(std::string_view s, bool valid) {
  const auto pieces = t::split_unicode_ws(s);
  ZB_FUZZ_CHECK(pieces.has_value() == valid);
  if (!pieces) return;
  std::u32string kept, joined;
  // The check above ties the pieces to valid input, so this decode has a value to dereference.
  const std::u32string all = *decode_utf8_strict(s);
  for (char32_t cp : all)
    if (!t::is_unicode_white_space(cp)) kept += cp;
  // Tracking where the previous piece ended catches pieces that overlap or come out of order.
  const char* last_end = s.data();
  for (std::string_view piece : *pieces) {
    ZB_FUZZ_CHECK(!piece.empty() && piece.data() >= last_end);
    last_end = piece.data() + piece.size();
    const auto cps = decode_utf8_strict(piece);
    ZB_FUZZ_CHECK(cps.has_value());
    for (char32_t cp : *cps) ZB_FUZZ_CHECK(!t::is_unicode_white_space(cp));
    joined += *cps;
  }
  ZB_FUZZ_CHECK(joined == kept);
}

void check_lossy(std::string_view s, bool valid) {
  ZB_FUZZ_CHECK(t::is_valid_utf8(s) == valid);
  const std::string lossy = t::utf8_lossy(s);
  ZB_FUZZ_CHECK(decode_utf8_strict(lossy).has_value());
  // The replacement character is demanded only for ill-formed input, since valid text may contain
  // U+FFFD itself.
  if (valid) ZB_FUZZ_CHECK(lossy == s);
  else ZB_FUZZ_CHECK(lossy.find("\uFFFD") != std::string::npos);

  const std::string decoded = t::percent_decode_lossy(s);
  ZB_FUZZ_CHECK(decode_utf8_strict(decoded).has_value());
  // With no percent sign there is nothing to decode, so only the lossy reading remains.
  if (s.find('%') == std::string_view::npos) ZB_FUZZ_CHECK(decoded == lossy);
}

// The sign is compared too because 0.0 == -0.0; a NaN equals nothing, itself included.
bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

void check_decimal(std::string_view s) {
  const auto v = t::parse_decimal(s);
  ZB_FUZZ_CHECK(v.has_value() == zb::fuzz::is_decimal_form(s));
  if (!v) return;
  // strtod needs a terminated string, which a view does not promise. It also takes "inf" and
  // hexadecimal, so the form is judged first.
  const std::string z(s);
  ZB_FUZZ_CHECK(same(*v, std::strtod(z.c_str(), nullptr)));
}

void check_format(double v) {
  const std::string text = t::format_plain_shortest(v);
  // No exponent letter may appear, so large and tiny values are written out in digits.
  ZB_FUZZ_CHECK(text.find_first_not_of("-.0123456789") == std::string::npos);
  const auto back = t::parse_decimal(text);
  ZB_FUZZ_CHECK(back.has_value() && same(*back, v));
}

void check_float(float f) {
  const double d = t::float_as_shortest_double(f);
  // Narrowing must restore the float: 0.1f may become the double 0.1, though plain widening gives
  // about 0.100000001. NaN needs its own case.
  ZB_FUZZ_CHECK(static_cast<float>(d) == f || (std::isnan(d) && std::isnan(f)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const bool valid = decode_utf8_strict(s).has_value();
  check_trim(s);
  check_split(s, valid);
  check_lossy(s, valid);
  check_decimal(s);

  if (size >= sizeof(double)) {
    double v;
    // Copied rather than cast, as the input may not be aligned for a double.
    std::memcpy(&v, data, sizeof v);
    if (std::isfinite(v)) check_format(v);
  }
  if (size >= sizeof(float)) {
    float f;
    std::memcpy(&f, data, sizeof f);
    check_float(f);
  }
  return 0;
}
