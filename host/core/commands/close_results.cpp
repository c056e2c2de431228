// "close_results": puts the bar window back exactly where and how it was before its results
// panel opened; the stored bar position is not touched. Nothing to do when no panel is open.
#include "bridge/command.hpp"
#include "window/results_panel.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  if (!ctx.state.bar_before_results) return Json(nullptr);
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  const WindowPlacement before = *ctx.state.bar_before_results;
  ctx.state.bar_before_results.reset();
  if (Status st = window::restore_from_results(*w, before); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef close_results{"close_results", {}, Mode::Sync, body};
}  // namespace zb::commands
