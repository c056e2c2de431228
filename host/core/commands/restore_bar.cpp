// "restore_bar": the bar view at exactly the place the page noted before opening a panel.
#include "bridge/command.hpp"
#include "window/geometry.hpp"
#include "window/results_panel.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"x", ArgKind::Number}, {"y", ArgKind::Number}};

Answer body(const Args& args, CommandContext& ctx) {
  const window::Point place{args.number(0), args.number(1)};
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  if (Status st = window::forget_results(*w, ctx.state); !st) return make_error(st.error());

  // Without a monitor the fall-back area gives the fall-back width (1400 - 60).
  const Result<window::Area> area = window::monitor_area(*w);
  if (!area) return make_error(area.error());

  // The page noted where the bar really was, so the place is used as it is: no snapping, no
  // clamping, even off screen.
  if (Status st = window::resize_and_move(*w, window::bar_size(area.value()), place); !st)
    return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef restore_bar{"restore_bar", kArgs, Mode::Sync, body};
}  // namespace zb::commands
