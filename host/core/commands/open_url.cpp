// "open_url": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"url", ArgKind::Text}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef open_url{"open_url", kArgs, Mode::Sync, body};
}  // namespace zb::commands
