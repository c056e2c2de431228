// "restore_bar": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"x", ArgKind::Number}, {"y", ArgKind::Number}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef restore_bar{"restore_bar", kArgs, Mode::Sync, body};
}  // namespace zb::commands
