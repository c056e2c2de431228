#pragma once
// The strip a bar docked at the top or bottom edge keeps for itself, so that maximised windows
// stop at it. Everything here is in physical pixels of the whole screen (the X root window),
// the unit window managers read reservations in.
#include <array>
#include <optional>

namespace zb::window {

struct PixelRect {
  long x;
  long y;
  long width;
  long height;
};

/// The twelve values of a partial reservation in the window manager's order: left, right,
/// top, bottom, then the start and end of each edge's range (left, right, top, bottom).
using EdgeReservation = std::array<long, 12>;

/// The reservation for a bar window at `window` on `monitor` of a screen `screen_width` x
/// `screen_height`, or nothing. Only the bar view reserves (a panel changes the window's
/// height), only within the snap distance of the top or bottom edge of its monitor, and only
/// where that edge is also the screen's: a reservation counts from the screen's edge, so one
/// for a monitor stacked inside the screen would take the monitors beyond it too.
std::optional<EdgeReservation> edge_reservation(const PixelRect& window, const PixelRect& monitor, long screen_width,
                                                long screen_height, double scale);

}  // namespace zb::window
