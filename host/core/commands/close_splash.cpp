// "close_splash": closes the splash only; the bar waits for another trigger.
#include "bridge/command.hpp"
#include "config.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  if (WindowHandle* splash = ctx.shell.window(kSplashLabel)) (void)splash->close();
  return Json(nullptr);
}
}  // namespace
extern const CommandDef close_splash{"close_splash", {}, Mode::Sync, body};
}  // namespace zb::commands
