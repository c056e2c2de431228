#pragma once
// The bar window grown to hold the results panel: downward, or upward when the bar sits in the
// lower half of its monitor, with the strip kept at its place on screen. Logical pixels.
#include <string_view>

#include "app_state.hpp"
#include "ports/shell.hpp"
#include "result.hpp"
#include "window/geometry.hpp"

namespace zb::window {

inline constexpr std::string_view kInvalidPanelSize = "taille du panneau invalide";
/// The tallest panel the bar grows for, whatever the monitor.
inline constexpr double kMaxResultsHeight = 480;

struct ResultsGrowth {
  Size size;        // the grown window
  Point position;   // its outer top-left corner
  bool upward;      // the panel lies above the strip
  double panel;     // the height given to the panel, at most the one asked for
};

/// The grown window beside a bar at `bar`, at the largest panel it may hold, so that rows
/// coming and going while the person types never resize it: upward when the bar's middle lies
/// below the area's middle; the panel is the room between the bar and the area's edge, at most
/// `kMaxResultsHeight`.
ResultsGrowth grow_for_results(const WindowPlacement& bar, const Area& area);

/// The window's shape while the panel shows: the strip, and the panel's columns `panel_x` to
/// `panel_x + panel_width` (cut to the window's width) for `panel_height` from the strip's edge
/// (cut to the grown panel).
std::vector<WindowRect> results_shape(const ResultsGrowth& g, double bar_height, double panel_x, double panel_width,
                                      double panel_height);

/// The window's placement now, from its outer position and the size last asked of it.
Result<WindowPlacement> current_placement(WindowHandle& window);

/// Puts the window back at `before`, whole again for input.
Status restore_from_results(WindowHandle& window, const WindowPlacement& before);

/// For another mode taking the window while the panel is open: the window takes input whole
/// again and the way back is dropped, as the new mode places the window itself.
Status forget_results(WindowHandle& window, AppState& state);

}  // namespace zb::window
