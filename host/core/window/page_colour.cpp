/*
 * Reads a colour text strictly and scales its channels to the range 0 to 1. A leading # selects
 * the hex reader; other text except "transparent" goes to the functional reader, which consumes a
 * shrinking view number by number and gives up at the first deviation.
 */
#include "window/page_colour.hpp"

#include <charconv>
#include <cmath>

namespace zb::window {
namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Colour> parse_hex(std::string_view text) {
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return std::nullopt;
  const bool short_form = text.size() == 4;
  double parts[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hex_digit(text[short_form ? 1 + i : 1 + 2 * i]);
    // The short form reads the same digit twice, so #f80 gives 255, 136 and 0, as #ff8800 does.
    const int lo = hex_digit(text[short_form ? 1 + i : 2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    parts[i] = (hi * 16 + lo) / 255.0;
  }
  return Colour{parts[0], parts[1], parts[2], 1};
}

// One number of a functional form, then its separator; `rest` moves past both.
std::optional<double> take_number(std::string_view& rest, char separator) {
  double value = 0;
  // The fixed format stops at an exponent: in "1e2," the number ends before the e, which is not
  // the separator, so the text is refused.
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  if (rest.empty() || rest.front() != separator) return std::nullopt;
  rest.remove_prefix(1);
  if (separator == ',') {
    if (rest.empty() || rest.front() != ' ') return std::nullopt;
    rest.remove_prefix(1);
  }
  return value;
}

std::optional<Colour> parse_functional(std::string_view text) {
  const bool alpha = text.starts_with("rgba(");
  if (!alpha && !text.starts_with("rgb(")) return std::nullopt;
  std::string_view rest = text.substr(alpha ? 5 : 4);
  double parts[4] = {0, 0, 0, 1};
  for (int i = 0; i < (alpha ? 4 : 3); ++i) {
    const bool last = i == (alpha ? 3 : 2);
    const std::optional<double> v = take_number(rest, last ? ')' : ',');
    if (!v) return std::nullopt;
    // The negated range also refuses NaN, which from_chars can read from "nan"; the floor test
    // refuses fractions such as 12.5.
    if (i < 3 && !(*v >= 0 && *v <= 255 && std::floor(*v) == *v)) return std::nullopt;
    if (i == 3 && !(*v >= 0 && *v <= 1)) return std::nullopt;
    parts[i] = i < 3 ? *v / 255.0 : *v;
  }
  // The closing parenthesis must end the text, so even one trailing space is refused.
  if (!rest.empty()) return std::nullopt;
  return Colour{parts[0], parts[1], parts[2], parts[3]};
}
}  // namespace

std::optional<Colour> parse_page_colour(std::string_view text) {
  if (text == "transparent") return Colour{0, 0, 0, 0};
  if (text.starts_with('#')) return parse_hex(text);
  return parse_functional(text);
}

}  // namespace zb::window
