// "close_window": ends the program with exit code 0.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  ctx.shell.exit(0);
  return Json(nullptr);
}
}  // namespace
extern const CommandDef close_window{"close_window", {}, Mode::Sync, body};
}  // namespace zb::commands
