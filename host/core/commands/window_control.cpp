// "window_control": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"action", ArgKind::Text}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef window_control{"window_control", kArgs, Mode::Sync, body};
}  // namespace zb::commands
