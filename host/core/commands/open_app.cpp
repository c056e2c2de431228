// "open_app": starts an allow-listed program by the name the page sent, without waiting for it;
// a shortcut that names an installed application by its identifier starts that application.
#include "bridge/command.hpp"
#include "services/app_ids.hpp"
#include "services/app_names.hpp"
#include "services/unavailable.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"appName", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> name = services::validate_app_name(args.text(0));
  if (!name) return make_error(std::string(services::kInvalidApp));
  if (const std::optional<std::string> id = services::validate_app_id(*name)) {
    if (!ctx.services.apps) return make_error(std::string(services::kNoInstalledApps));
    if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
    if (Status st = ctx.services.apps->launch(*id); !st) return make_error(st.error());
    return Json(nullptr);
  }
  if (!services::is_allowed_app(*name)) return make_error(std::string(services::kAppNotAllowed));

  if (!ctx.services.launcher) return make_error(std::string(services::kNoLauncher));
  if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
  // The trimmed name in the letter case that was sent, not the list entry, is what is started.
  if (Status st = ctx.services.launcher->launch(*name); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef open_app{"open_app", kArgs, Mode::Sync, body};
}  // namespace zb::commands
