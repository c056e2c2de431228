/*
 * Turns a bar's rectangle into reservation values by checking its height, clipping its horizontal
 * range to monitor and screen, then testing the top edge before the bottom one.
 */
#include "window/edge_reservation.hpp"

#include <algorithm>
#include <cmath>

#include "window/geometry.hpp"

namespace zb::window {

std::optional<EdgeReservation> edge_reservation(const PixelRect& window, const PixelRect& monitor, long screen_width,
                                                long screen_height, double scale) {
  if (!(scale > 0) || window.width <= 0 || window.height <= 0) return std::nullopt;
  // Pixel rounding of a fractional layout may leave the bar a pixel off its logical height.
  if (std::abs(static_cast<double>(window.height) - kBarHeight * scale) > 1) return std::nullopt;

  const long start_x = std::max({window.x, monitor.x, 0L});
  // The end is inclusive: a bar at x 30, 1860 wide, on a 1920 wide screen gives 30 to 1889.
  const long end_x = std::min({window.x + window.width, monitor.x + monitor.width, screen_width}) - 1;
  if (end_x < start_x) return std::nullopt;

  const double snap = kSnapDistance * scale;
  const long top_gap = window.y - monitor.y;
  const long bottom_gap = monitor.y + monitor.height - (window.y + window.height);

  EdgeReservation r{};
  if (monitor.y == 0 && top_gap >= 0 && top_gap <= snap) {
    r[2] = window.y + window.height;
    r[8] = start_x;
    r[9] = end_x;
    return r;
  }
  if (monitor.y + monitor.height == screen_height && bottom_gap >= 0 && bottom_gap <= snap) {
    // Counted from the screen's bottom, so the gap is included: a 64 high bar at y 1006 of 1080
    // reserves 74.
    r[3] = screen_height - window.y;
    r[10] = start_x;
    r[11] = end_x;
    return r;
  }
  return std::nullopt;
}

}  // namespace zb::window
