// "get_bar_position": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef get_bar_position{"get_bar_position", {}, Mode::Sync, body};
}  // namespace zb::commands
