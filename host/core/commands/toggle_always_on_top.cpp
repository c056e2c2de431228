// "toggle_always_on_top": flips the calling window's keep-above state and answers the new one.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  WindowHandle* w = ctx.caller_window();
  if (!w) return make_error(std::string(kWindowGone));
  // A failing query counts as "not on top", so the toggle then turns it on.
  const bool now_on = w->is_always_on_top().value_or(false);
  const bool next = !now_on;
  if (Status st = w->set_always_on_top(next); !st) return make_error(st.error());
  return Json(next);
}
}  // namespace
extern const CommandDef toggle_always_on_top{"toggle_always_on_top", {}, Mode::Sync, body};
}  // namespace zb::commands
