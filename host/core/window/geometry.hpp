#pragma once
// Where the bar window goes: the monitor area it measures, the edge snapping of the bar, the
// sizes of the three interface modes, and the resize sequence every placement goes through.
// Everything is in logical pixels; positions are the window's outer top-left corner.
#include <optional>
#include <string_view>

#include "ports/shell.hpp"
#include "result.hpp"

namespace zb::window {

struct Area {
  double x;
  double y;
  double width;
  double height;
};

struct Point {
  double x;
  double y;
};

struct Size {
  double width;
  double height;
};

inline constexpr double kBarHeight = 64;
/// The bar is this much narrower than the monitor; it is also the snapping rule's horizontal range.
inline constexpr double kBarMargin = 60;
inline constexpr double kSnapDistance = 30;
inline constexpr double kPanelMarginWidth = 16;
inline constexpr double kPanelMarginHeight = 24;
inline constexpr double kPanelMinimum = 320;
inline constexpr Size kPickerMaximum{560, 640};
inline constexpr Size kSettingsMaximum{720, 840};
inline constexpr double kMinBarWidth = 400;
/// Measured when the shell reports no monitor, so the bar is then 1340 wide.
inline constexpr Area kNoMonitorArea{0, 0, 1400, 64};

inline constexpr std::string_view kUnknownMode = "mode inconnu";

enum class UiMode { Bar, Picker, Settings };

/// The mode named exactly ("bar", "picker", "settings"); nothing for any other text.
std::optional<UiMode> parse_ui_mode(std::string_view text);

/// The logical area of a monitor: its full physical bounds divided by its scale factor.
Area logical_area(const MonitorInfo& monitor);

/// The area of the window's current monitor, `kNoMonitorArea` when none is reported, or the
/// query's own error text.
Result<Area> monitor_area(WindowHandle& window);

/// Pulls a stored bar position to the nearest edge within the snap distance, else keeps it on
/// the area. The limits assume a bar of the standard size, whatever the window's real width.
Point snap_to_edges(Point p, const Area& area);

/// The bar view: the area's width less the margin, the bar height.
Size bar_size(const Area& area);

/// A panel's size for the picker or settings mode: the area less the margins, between the
/// panel minimum and the mode's maximum.
Size panel_size(UiMode mode, const Area& area);

/// The position that centres a window of `size` on the area (it may extend past the area).
Point centred(Size size, const Area& area);

/// The "set_bar_width" width: at least the minimum bar width, at most the area's width.
double bar_width_within_limits(double width, const Area& area);

/// Resizable, size, position, not resizable, in that order. Stops at the first failing step
/// and answers its text; the steps already done stay done.
Status resize_and_move(WindowHandle& window, Size size, Point position);

}  // namespace zb::window
