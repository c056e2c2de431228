// "session_action": carries out a session action, within a budget of its own. The page asks
// the person before the three that end the session and says so, but its word is not enough: the
// session control puts them to the desktop's own question or to the host's.
#include "bridge/command.hpp"
#include "services/session_actions.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"action", ArgKind::Text}, {"confirmed", ArgKind::Flag}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<SessionAction> action = services::parse_session_action(args.text(0));
  if (!action) return make_error(std::string(services::kInvalidSessionAction));
  if (services::session_action_needs_confirmation(*action) && !args.flag(1))
    return make_error(std::string(services::kSessionNeedsConfirmation));
  if (!ctx.services.session) return make_error(std::string(services::kNoSessionControl));
  if (!ctx.state.take_session_action()) return make_error(std::string(kTooManySessionActions));
  if (Status st = ctx.services.session->perform(*action); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
// Serial: behind "session_actions" on the same worker, and the bus may take its time.
extern const CommandDef session_action{"session_action", kArgs, Mode::Serial, body};
}  // namespace zb::commands
