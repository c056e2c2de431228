// "set_bar_width": the bar view with a chosen width (kept between the minimum bar width and the
// monitor's width), at the stored position snapped to the edges.
#include "bridge/command.hpp"
#include "window/geometry.hpp"
#include "window/position_store.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"width", ArgKind::Number}};

Answer body(const Args& args, CommandContext& ctx) {
  const double width = args.number(0);
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));

  const window::Point stored = window::read_bar_position(ctx.services.files);
  const Result<window::Area> area = window::monitor_area(*w);
  if (!area) return make_error(area.error());

  const window::Size size{window::bar_width_within_limits(width, area.value()), window::kBarHeight};
  if (Status st = window::resize_and_move(*w, size, window::snap_to_edges(stored, area.value())); !st)
    return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef set_bar_width{"set_bar_width", kArgs, Mode::Sync, body};
}  // namespace zb::commands
