#include "window/position_store.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "text/text.hpp"

namespace zb::window {

Result<std::string> bar_position_path(ConfigFiles* files) {
  if (!files) return make_error(std::string(kConfigDirPrefix) + std::string(kNoConfigFiles));
  Result<std::string> dir = files->config_dir();
  if (!dir) return make_error(std::string(kConfigDirPrefix) + dir.error());
  // A forward slash separates on every system the host runs on.
  return dir.value() + "/" + std::string(kBarPositionFileName);
}

std::string_view directory_of(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string format_bar_position(Point p) {
  return text::format_plain_shortest(p.x) + " " + text::format_plain_shortest(p.y);
}

Point parse_bar_position(std::string_view bytes) {
  const auto pieces = text::split_unicode_ws(bytes);
  if (!pieces) return Point{0, 0};
  std::vector<double> numbers;
  for (std::string_view piece : *pieces) {
    // A piece too large for a double is still a number in decimal form, so it counts; it reads
    // as infinity and is refused below, as the window must never go to an infinite place.
    if (const std::optional<double> v = text::parse_decimal(piece)) numbers.push_back(*v);
  }
  if (numbers.size() != 2 || !std::isfinite(numbers[0]) || !std::isfinite(numbers[1])) return Point{0, 0};
  return Point{numbers[0], numbers[1]};
}

Point read_bar_position(ConfigFiles* files) {
  Result<std::string> path = bar_position_path(files);
  if (!path) return Point{0, 0};
  const std::optional<std::string> bytes = files->read_file(path.value(), kMaxBarPositionBytes);
  if (!bytes) return Point{0, 0};
  return parse_bar_position(*bytes);
}

}  // namespace zb::window
