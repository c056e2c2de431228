// The bar position file: any bytes read back as a finite (x, y) following the reading rule, the
// read never changes the file, and every finite position written reads back as itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "fakes/fake_config_files.hpp"
#include "text/text.hpp"
#include "utf8_reference.hpp"
#include "window/position_store.hpp"

namespace {

using zb::window::Point;

bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }
bool same(Point a, Point b) { return same(a.x, b.x) && same(a.y, b.y); }

// The reading rule stated over the plain reader and the C library's strtod: pieces of decimal
// form, too large ones (infinite) counted like any number, exactly two finite ones kept.
Point expected_position(std::string_view bytes) {
  if (!zb::fuzz::decode_utf8_strict(bytes)) return {0, 0};
  const auto pieces = zb::text::split_unicode_ws(bytes);
  if (!pieces) return {0, 0};
  std::vector<double> numbers;
  for (std::string_view piece : *pieces) {
    if (!zb::fuzz::is_decimal_form(piece)) continue;
    const std::string z(piece);
    numbers.push_back(std::strtod(z.c_str(), nullptr));
  }
  if (numbers.size() != 2 || !std::isfinite(numbers[0]) || !std::isfinite(numbers[1])) return {0, 0};
  return {numbers[0], numbers[1]};
}

bool is_plain_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  const std::size_t int_from = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == int_from) return false;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac_from = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == frac_from || s[i - 1] == '0') return false;  // no empty or trailing-zero fraction
  }
  return i == s.size();
}

void check_round_trip(Point p) {
  const std::string text = zb::window::format_bar_position(p);
  const auto blank = text.find(' ');
  ZB_FUZZ_CHECK(blank != std::string::npos);
  ZB_FUZZ_CHECK(is_plain_number(std::string_view(text).substr(0, blank)));
  ZB_FUZZ_CHECK(is_plain_number(std::string_view(text).substr(blank + 1)));
  ZB_FUZZ_CHECK(same(zb::window::parse_bar_position(text), p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const Point parsed = zb::window::parse_bar_position(bytes);
  ZB_FUZZ_CHECK(std::isfinite(parsed.x) && std::isfinite(parsed.y));
  ZB_FUZZ_CHECK(same(parsed, expected_position(bytes)));

  // Through the file service: the same answer, and nothing written.
  zb::fakes::FakeConfigFiles files;
  const std::string path = files.dir.value() + "/bar_pos.txt";
  files.files[path] = bytes;
  const Point read = zb::window::read_bar_position(&files);
  ZB_FUZZ_CHECK(bytes.size() > zb::window::kMaxBarPositionBytes ? same(read, Point{0, 0}) : same(read, parsed));
  ZB_FUZZ_CHECK(files.files.size() == 1 && files.files[path] == bytes && files.dirs.empty());

  // Words around the numbers change nothing.
  ZB_FUZZ_CHECK(same(zb::window::parse_bar_position(bytes + "\n\u3000x"), parsed));

  // The input's first sixteen bytes as a position to store.
  if (size >= 2 * sizeof(double)) {
    Point p;
    std::memcpy(&p.x, data, sizeof p.x);
    std::memcpy(&p.y, data + sizeof p.x, sizeof p.y);
    if (std::isfinite(p.x) && std::isfinite(p.y)) check_round_trip(p);
  }
  if (std::isfinite(parsed.x) && std::isfinite(parsed.y)) check_round_trip(parsed);
  return 0;
}
