// "get_autostart": whether the start-at-log-in entry exists.
#include "bridge/command.hpp"
#include "services/unavailable.hpp"

namespace zb::commands {
namespace {

Answer body(const Args&, CommandContext& ctx) {
  if (!ctx.services.autostart) return make_error(std::string(services::kNoAutostart));
  const Result<bool> present = ctx.services.autostart->is_enabled();
  // This tests whether the lookup worked, not its answer: a missing entry passes here and is
  // answered as false.
  if (!present) return make_error(present.error());
  return Json(present.value());
}
}  // namespace
// Sync: calls past a burst of 40 are refused.
extern const CommandDef get_autostart{"get_autostart", {}, Mode::Sync, body};
}  // namespace zb::commands
