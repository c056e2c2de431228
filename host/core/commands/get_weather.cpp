// "get_weather": not built yet; answers an error until its body lands.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"city", ArgKind::Text}};
Answer body(const Args&, CommandContext&) { return make_error("commande non disponible"); }
}  // namespace
extern const CommandDef get_weather{"get_weather", kArgs, Mode::Async, body};
}  // namespace zb::commands
