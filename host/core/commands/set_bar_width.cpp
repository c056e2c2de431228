// "set_bar_width": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"width", ArgKind::Number}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef set_bar_width{"set_bar_width", kArgs, Mode::Sync, body};
}  // namespace zb::commands
