// "return_focus": the second press of the global shortcut, while the search box has the
// keyboard, gives it back to the window the first press took it from.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  if (!ctx.services.global_keys) return Json(nullptr);
  if (Status st = ctx.services.global_keys->return_focus(); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef return_focus{"return_focus", {}, Mode::Sync, body};
}  // namespace zb::commands
