// "get_compositing": whether a compositing manager runs on the screen now. Without one the bar
// cannot be see-through (what its page leaves clear shows black), so the page keeps it opaque
// and says why beside the setting; the host tells the page of every change ("zb-compositing").
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) { return Json{{"composited", ctx.shell.composited()}}; }
}  // namespace
extern const CommandDef get_compositing{"get_compositing", {}, Mode::Sync, body};
}  // namespace zb::commands
