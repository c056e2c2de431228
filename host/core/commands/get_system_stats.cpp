// "get_system_stats": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef get_system_stats{"get_system_stats", {}, Mode::Serial, body};
}  // namespace zb::commands
