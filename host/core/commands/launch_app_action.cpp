// "launch_app_action": starts one of an installed application's own actions (its entry's
// Actions=, such as "new-window") by the identifiers a search answered; no path, no argument
// and no shell reach the system.
#include "bridge/command.hpp"
#include "services/app_ids.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"id", ArgKind::Text}, {"action", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> id = services::validate_app_id(args.text(0));
  if (!id) return make_error(std::string(services::kInvalidAppId));
  if (!services::valid_app_action(args.text(1))) return make_error(std::string(services::kInvalidAppAction));
  if (!ctx.services.apps) return make_error(std::string(services::kNoInstalledApps));
  if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
  if (Status st = ctx.services.apps->launch_action(*id, args.text(1)); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
// Serial, as "launch_app": behind the searches on the same worker.
extern const CommandDef launch_app_action{"launch_app_action", kArgs, Mode::Serial, body};
}  // namespace zb::commands
