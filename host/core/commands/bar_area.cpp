// "bar_area": the area of the calling window's monitor and the snap distance of its edges, in
// logical pixels. The page keeps a dragged bar wholly inside it and snaps it to an edge within
// that distance, so that no place off the monitor is ever shown or stored.
#include "bridge/command.hpp"
#include "window/geometry.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  const Result<window::Area> area = window::monitor_area(*w);
  if (!area) return make_error(area.error());
  const window::Area& a = area.value();
  return Json{{"x", a.x}, {"y", a.y}, {"width", a.width}, {"height", a.height}, {"snap", window::kSnapDistance}};
}
}  // namespace
extern const CommandDef bar_area{"bar_area", {}, Mode::Sync, body};
}  // namespace zb::commands
