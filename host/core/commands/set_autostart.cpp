// "set_autostart": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"enabled", ArgKind::Flag}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef set_autostart{"set_autostart", kArgs, Mode::Sync, body};
}  // namespace zb::commands
