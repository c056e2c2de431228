// "app_icon": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"appName", ArgKind::Text}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef app_icon{"app_icon", kArgs, Mode::Serial, body};
}  // namespace zb::commands
