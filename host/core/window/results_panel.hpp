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

/// The grown window for a panel of `panel_height` beside a bar at `bar`: upward when the bar's
/// middle lies below the area's middle; the panel is cut to the room between the bar and the
/// area's edge and to `kMaxResultsHeight`.
ResultsGrowth grow_for_results(const WindowPlacement& bar, double panel_height, const Area& area);

/// The parts that take pointer input: the strip and the panel's columns `panel_x` to
/// `panel_x + panel_width` (cut to the window's width).
std::vector<WindowRect> results_input_region(const ResultsGrowth& g, double bar_height, double panel_x,
                                             double panel_width);

/// The window's placement now, from its outer position and the size last asked of it.
Result<WindowPlacement> current_placement(WindowHandle& window);

/// Puts the window back at `before`, whole again for input.
Status restore_from_results(WindowHandle& window, const WindowPlacement& before);

/// For another mode taking the window while the panel is open: the window takes input whole
/// again and the way back is dropped, as the new mode places the window itself.
Status forget_results(WindowHandle& window, AppState& state);

}  // namespace zb::window
