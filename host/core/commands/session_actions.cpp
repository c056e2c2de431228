// "session_actions": the session actions the desktop offers now, by their bridge names.
#include "bridge/command.hpp"
#include "services/session_actions.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  Json list = Json::array();
  // Without a session service there is simply nothing to offer: the panel shows no row.
  if (!ctx.services.session) return list;
  for (SessionAction action : ctx.services.session->offered())
    list.push_back(std::string(services::session_action_name(action)));
  return list;
}
}  // namespace
// Serial: asking the session's services waits for the bus.
extern const CommandDef session_actions{"session_actions", {}, Mode::Serial, body};
}  // namespace zb::commands
