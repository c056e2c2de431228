// "set_bar_position": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"x", ArgKind::Number}, {"y", ArgKind::Number}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef set_bar_position{"set_bar_position", kArgs, Mode::Sync, body};
}  // namespace zb::commands
