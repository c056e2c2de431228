/*
 * Works out how the bar window grows for a results panel, which rectangles it then covers, and how
 * it returns to normal. The growth computed first feeds the shape, whose coordinates are relative
 * to the grown window. Both ways back clear the shape, but only one also restores the placement.
 */
#include "window/results_panel.hpp"

#include <algorithm>

namespace zb::window {

ResultsGrowth grow_for_results(const WindowPlacement& bar, const Area& area) {
  const bool upward = bar.y + bar.height / 2 > area.y + area.height / 2;
  const double room = upward ? bar.y - area.y : area.y + area.height - (bar.y + bar.height);
  // A bar at y 900, 50 high, in an area from 0 to 1000 has 900 above it: the panel gets 480 and
  // the window starts at 420.
  const double panel = std::max(0.0, std::min(room, kMaxResultsHeight));
  const Size size{bar.width, bar.height + panel};
  const Point position{bar.x, upward ? bar.y - panel : bar.y};
  return ResultsGrowth{size, position, upward, panel};
}

std::vector<WindowRect> results_shape(const ResultsGrowth& g, double bar_height, double panel_x, double panel_width,
                                      double panel_height) {
  const double strip_y = g.upward ? g.panel : 0;
  const double height = std::clamp(panel_height, 0.0, g.panel);
  // Growing upward, a shorter panel still touches the strip: 200 out of 480 starts at 280.
  const double panel_y = g.upward ? g.panel - height : bar_height;
  const double left = std::clamp(panel_x, 0.0, g.size.width);
  const double right = std::clamp(panel_x + panel_width, left, g.size.width);
  std::vector<WindowRect> parts{{0, strip_y, g.size.width, bar_height}};
  if (height > 0 && right > left) parts.push_back({left, panel_y, right - left, height});
  return parts;
}

Result<WindowPlacement> current_placement(WindowHandle& window) {
  const Result<PhysicalPosition> pos = window.outer_position();
  if (!pos) return make_error(pos.error());
  const Result<double> scale = window.scale_factor();
  if (!scale) return make_error(scale.error());
  const Result<LogicalSize> size = window.size();
  if (!size) return make_error(size.error());
  // A scale of zero or less counts as 1, keeping the division defined.
  const double s = scale.value() > 0 ? scale.value() : 1;
  return WindowPlacement{pos.value().x / s, pos.value().y / s, size.value().width, size.value().height};
}

Status restore_from_results(WindowHandle& window, const WindowPlacement& before) {
  if (Status st = window.set_shape({}); !st) return st;
  return resize_and_move(window, Size{before.width, before.height}, Point{before.x, before.y});
}

Status forget_results(WindowHandle& window, AppState& state) {
  if (!state.bar_before_results) return {};
  // Dropped before the call, so the way back is gone even if that fails.
  state.bar_before_results.reset();
  return window.set_shape({});
}

}  // namespace zb::window
