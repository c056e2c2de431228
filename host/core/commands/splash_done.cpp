// "splash_done": the splash page's hand-over to the bar.
#include "bridge/command.hpp"
#include "splash/show_main_window.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  show_main_window(ctx.shell, ctx.state);
  return Json(nullptr);
}
}  // namespace
extern const CommandDef splash_done{"splash_done", {}, Mode::Sync, body};
}  // namespace zb::commands
