// "launch_app": starts an installed application by the identifier a search answered; no path,
// no argument and no shell reach the system.
#include "bridge/command.hpp"
#include "services/app_ids.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"id", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> id = services::validate_app_id(args.text(0));
  if (!id) return make_error(std::string(services::kInvalidAppId));
  if (!ctx.services.apps) return make_error(std::string(services::kNoInstalledApps));
  if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
  if (Status st = ctx.services.apps->launch(*id); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
// Serial: behind the searches on the same worker, so the list it checks against is the one
// the last search saw.
extern const CommandDef launch_app{"launch_app", kArgs, Mode::Serial, body};
}  // namespace zb::commands
