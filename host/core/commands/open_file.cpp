// "open_file": opens a file or folder a file search answered with the desktop's default
// application for its type.
#include "commands/found_file.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"path", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) { return act_on_found_file(args, ctx, &FileFinder::open); }
}  // namespace
// Serial: the file's type is read from the disk, behind the searches on the same worker.
extern const CommandDef open_file{"open_file", kArgs, Mode::Serial, body};
}  // namespace zb::commands
