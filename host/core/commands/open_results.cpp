// "open_results": grows the calling bar window to hold the results panel, below the strip or
// above it when the bar sits in the lower half of its monitor, and shapes it to the strip and
// the panel: what lies beside them is no part of the window, so the desktop shows there with or
// without a compositing manager, and clicks reach the windows below. The window grows once, to
// the largest panel it may hold; called again while open (rows came or went), only the shape
// follows the panel's new height, so typing never resizes the window.
#include <cmath>

#include "bridge/command.hpp"
#include "window/results_panel.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"x", ArgKind::Number}, {"width", ArgKind::Number}, {"height", ArgKind::Number}};

Answer body(const Args& args, CommandContext& ctx) {
  const double x = args.number(0), width = args.number(1), height = args.number(2);
  if (!std::isfinite(x) || !std::isfinite(width) || !std::isfinite(height) || x < 0 || width <= 0 || height < 0)
    return make_error(std::string(window::kInvalidPanelSize));
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));

  const Result<window::Area> area = window::monitor_area(*w);
  if (!area) return make_error(area.error());
  // The bar's own placement is noted once, when the panel opens; the growth is reckoned from it,
  // so the way back never depends on a window manager's late answer.
  const bool opening = !ctx.state.bar_before_results;
  if (opening) {
    const Result<WindowPlacement> now = window::current_placement(*w);
    if (!now) return make_error(now.error());
    ctx.state.bar_before_results = now.value();
  }
  const WindowPlacement before = *ctx.state.bar_before_results;
  const window::ResultsGrowth g = window::grow_for_results(before, area.value());
  if (opening) {
    if (Status st = window::resize_and_move(*w, g.size, g.position); !st) return make_error(st.error());
  }
  if (Status st = w->set_shape(window::results_shape(g, before.height, x, width, height)); !st)
    return make_error(st.error());
  // The panel's largest height, for the page to fit its rows to; and the bar's own place, for a
  // page noting where the bar is while the panel is open.
  return Json{{"direction", g.upward ? "up" : "down"}, {"height", g.panel}, {"barX", before.x}, {"barY", before.y}};
}
}  // namespace
extern const CommandDef open_results{"open_results", kArgs, Mode::Sync, body};
}  // namespace zb::commands
