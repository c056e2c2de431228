// "set_autostart": writes or removes the entry that starts the program at log-in.
#include "bridge/command.hpp"
#include "services/unavailable.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"enabled", ArgKind::Flag}};

Answer body(const Args& args, CommandContext& ctx) {
  const bool enabled = args.flag(0);
  if (!ctx.services.autostart) return make_error(std::string(services::kNoAutostart));
  // Removing an entry that does not exist is reported as a failure; the page ignores it.
  const Status st = enabled ? ctx.services.autostart->enable() : ctx.services.autostart->disable();
  if (!st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef set_autostart{"set_autostart", kArgs, Mode::Sync, body};
}  // namespace zb::commands
