#pragma once
// The bar position file, bar_pos.txt in the per-user configuration directory: "x y" in plain
// decimal, written after every drag of the bar and read when the bar view is set up from scratch.
#include <cstddef>
#include <string>
#include <string_view>

#include "ports/files.hpp"
#include "result.hpp"
#include "window/geometry.hpp"

namespace zb::window {

inline constexpr std::string_view kBarPositionFileName = "bar_pos.txt";
/// Far above the longest content ever written (two numbers of some 330 digits each); a larger
/// file is not a position and reads as (0, 0).
inline constexpr std::size_t kMaxBarPositionBytes = 4096;
/// Put before the reason when the configuration directory cannot be determined.
inline constexpr std::string_view kConfigDirPrefix = "config dir: ";
/// The reason given when no file service is wired at all.
inline constexpr std::string_view kNoConfigFiles = "service de fichiers indisponible";

/// The full path of the position file, or "config dir: " and the reason it has none.
Result<std::string> bar_position_path(ConfigFiles* files);

/// The directory part of a path built by `bar_position_path`.
std::string_view directory_of(std::string_view path);

/// The file content: both numbers in their shortest round-trip plain form, one blank between,
/// no line end.
std::string format_bar_position(Point p);

/// The reading rule: exactly two decimal numbers among the white-space separated pieces give
/// (x, y); any other content, and text that is not UTF-8, gives (0, 0). A piece too large for
/// a double still counts as a number, and then the whole reads as (0, 0).
Point parse_bar_position(std::string_view bytes);

/// The stored position; (0, 0) when there is none or it cannot be read. Never changes the file.
Point read_bar_position(ConfigFiles* files);

}  // namespace zb::window
