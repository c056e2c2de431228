#include "window/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace zb::window {

std::optional<UiMode> parse_ui_mode(std::string_view text) {
  if (text == "bar") return UiMode::Bar;
  if (text == "picker") return UiMode::Picker;
  if (text == "settings") return UiMode::Settings;
  return std::nullopt;
}

Area logical_area(const MonitorInfo& m) {
  const double s = m.scale_factor;
  return Area{m.x / s, m.y / s, m.width / s, m.height / s};
}

Result<Area> monitor_area(WindowHandle& window) {
  Result<std::optional<MonitorInfo>> monitor = window.current_monitor();
  if (!monitor) return make_error(monitor.error());
  if (!monitor.value()) return kNoMonitorArea;
  return logical_area(*monitor.value());
}

namespace {

// One axis of the snapping rule: the low edge wins ties, the high edge is taken only within the
// snap distance, anything farther is kept between the two.
double snap_axis(double v, double low, double high) {
  const double d_low = std::abs(v - low);
  const double d_high = std::abs(v - high);
  if (d_low <= kSnapDistance && d_low <= d_high) return low;
  if (d_high <= kSnapDistance) return high;
  return std::clamp(v, low, high);
}

}  // namespace

Point snap_to_edges(Point p, const Area& area) {
  const double bar_width = area.width - kBarMargin;
  const double high_y = std::max(area.y + area.height - kBarHeight, area.y);
  const double high_x = std::max(area.x + area.width - bar_width, area.x);
  return Point{snap_axis(p.x, area.x, high_x), snap_axis(p.y, area.y, high_y)};
}

Size bar_size(const Area& area) { return Size{area.width - kBarMargin, kBarHeight}; }

Size panel_size(UiMode mode, const Area& area) {
  const Size max = mode == UiMode::Settings ? kSettingsMaximum : kPickerMaximum;
  // max(min(...)) rather than clamp: on a very small area the minimum must win over the margins.
  return Size{std::max(std::min(area.width - kPanelMarginWidth, max.width), kPanelMinimum),
              std::max(std::min(area.height - kPanelMarginHeight, max.height), kPanelMinimum)};
}

Point centred(Size size, const Area& area) {
  return Point{area.x + (area.width - size.width) * 0.5, area.y + (area.height - size.height) * 0.5};
}

double bar_width_within_limits(double width, const Area& area) {
  return std::min(area.width, std::max(width, kMinBarWidth));
}

Status resize_and_move(WindowHandle& window, Size size, Point position) {
  // A window that is not resizable ignores size requests on some window managers, so it is made
  // resizable for the change and locked again afterwards.
  if (Status st = window.set_resizable(true); !st) return st;
  if (Status st = window.set_size(size.width, size.height); !st) return st;
  if (Status st = window.set_position(position.x, position.y); !st) return st;
  return window.set_resizable(false);
}

}  // namespace zb::window
