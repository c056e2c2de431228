// "minimize_window": hides the bar (it leaves the screen and the taskbar); only
// show_main_window brings it back, so the tray stays the way back.
#include "bridge/command.hpp"
#include "config.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  if (WindowHandle* bar = ctx.shell.window(kMainLabel)) (void)bar->hide();
  return Json(nullptr);
}
}  // namespace
extern const CommandDef minimize_window{"minimize_window", {}, Mode::Sync, body};
}  // namespace zb::commands
