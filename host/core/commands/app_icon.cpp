// "app_icon": any program's icon as a PNG data URL; the page caches it, the host does not.
#include "bridge/command.hpp"
#include "services/app_names.hpp"
#include "services/icon_data.hpp"
#include "services/unavailable.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"appName", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  // Unlike "open_app" the allow-list is not consulted: shortcuts may name any program.
  const std::optional<std::string> name = services::validate_app_name(args.text(0));
  if (!name) return make_error(std::string(services::kInvalidApp));

  if (!ctx.services.icons) return make_error(std::string(services::kNoIcons));
  const Result<std::string> png = ctx.services.icons->png_icon(*name);
  if (!png) return make_error(png.error());
  if (png.value().empty()) return make_error(std::string(services::kIconNotFound));
  return Json(services::png_data_url(png.value()));
}
}  // namespace
// Serial: the lookup reads many files, so it runs off the user-interface thread, in call order.
extern const CommandDef app_icon{"app_icon", kArgs, Mode::Serial, body};
}  // namespace zb::commands
