// "results_room": which way the results panel will open beside the calling bar and how tall it
// may be, without touching the window. The page lays the panel out that way before it asks the
// window to grow, so that no frame shows the strip where the panel is about to be.
#include "bridge/command.hpp"
#include "window/results_panel.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  const Result<window::Area> area = window::monitor_area(*w);
  if (!area) return make_error(area.error());
  // An open panel is reckoned from the bar's own place, as open_results does.
  WindowPlacement bar{};
  if (ctx.state.bar_before_results) {
    bar = *ctx.state.bar_before_results;
  } else {
    const Result<WindowPlacement> now = window::current_placement(*w);
    if (!now) return make_error(now.error());
    bar = now.value();
  }
  const window::ResultsGrowth g = window::grow_for_results(bar, area.value());
  return Json{{"direction", g.upward ? "up" : "down"}, {"height", g.panel}};
}
}  // namespace
extern const CommandDef results_room{"results_room", {}, Mode::Sync, body};
}  // namespace zb::commands
