// "set_edge_reservation": whether the calling window keeps its screen edge for itself while it
// is docked there, so that maximised windows stop at the bar instead of sliding under it.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"enabled", ArgKind::Flag}};

Answer body(const Args& args, CommandContext& ctx) {
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  // The shell follows the window from here on: whether it is docked depends on where it is
  // dragged and on which view it shows, which change without a command.
  if (Status st = w->set_edge_reservation(args.flag(0)); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef set_edge_reservation{"set_edge_reservation", kArgs, Mode::Sync, body};
}  // namespace zb::commands
