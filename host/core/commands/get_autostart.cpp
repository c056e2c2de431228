// "get_autostart": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef get_autostart{"get_autostart", {}, Mode::Sync, body};
}  // namespace zb::commands
