/*
 * Converts a logical rectangle to whole-pixel distances from its monitor's edges, then docks it at
 * the top or bottom, top first, or leaves it floating by its top and left margins.
 */
#include "window/layer_placement.hpp"

#include <cmath>

namespace zb::window {
namespace {
int to_pixels(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

LayerPlacement layer_placement(Point position, Size size, const Area& area, bool reserve) {
  LayerPlacement p;
  const int left = to_pixels(position.x - area.x);
  const int top = to_pixels(position.y - area.y);
  const int width = to_pixels(size.width);
  const int height = to_pixels(size.height);
  // Taken from the rounded values, so left, width and right add up to exactly the rounded monitor
  // width.
  const int right = to_pixels(area.width) - left - width;
  const int bottom = to_pixels(area.height) - top - height;
  // Rounding of a fractional layout may leave the bar a pixel off its logical height.
  const bool bar_view = std::abs(size.height - kBarHeight) <= 1;
  // At least one pixel column must overlap the monitor: left -1400 with width 1400 ends at 0 and
  // floats.
  const bool on_monitor = left < to_pixels(area.width) && left + width > 0;
  if (reserve && bar_view && on_monitor) {
    const int snap = to_pixels(kSnapDistance);
    if (top >= 0 && top <= snap) {
      p.edge = DockEdge::Top;
      p.margin_top = top;
    } else if (bottom >= 0 && bottom <= snap) {
      p.edge = DockEdge::Bottom;
      p.margin_bottom = bottom;
    }
    if (p.edge != DockEdge::None) {
      p.margin_left = left;
      p.margin_right = right;
      p.exclusive_zone = height;
      return p;
    }
  }
  p.margin_top = top;
  p.margin_left = left;
  return p;
}

}  // namespace zb::window
