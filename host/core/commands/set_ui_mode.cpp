// "set_ui_mode": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"mode", ArgKind::Text}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef set_ui_mode{"set_ui_mode", kArgs, Mode::Sync, body};
}  // namespace zb::commands
