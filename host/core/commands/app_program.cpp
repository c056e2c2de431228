// "app_program": the program a fixed launcher button starts on this system, by its command name,
// or null where none is installed; the page names that program and hides a button that has none.
#include "bridge/command.hpp"
#include "services/app_names.hpp"
#include "services/unavailable.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"appName", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> name = services::validate_app_name(args.text(0));
  if (!name) return make_error(std::string(services::kInvalidApp));
  // Only what "open_app" would start is answered for: no other name's lookup runs here.
  if (!services::is_allowed_app(*name)) return make_error(std::string(services::kAppNotAllowed));
  if (!ctx.services.launcher) return make_error(std::string(services::kNoLauncher));
  const std::optional<std::string> program = ctx.services.launcher->program_for(*name);
  return program ? Json(*program) : Json(nullptr);
}
}  // namespace
// Serial: the lookup walks the folders of PATH, so it runs off the user-interface thread.
extern const CommandDef app_program{"app_program", kArgs, Mode::Serial, body};
}  // namespace zb::commands
