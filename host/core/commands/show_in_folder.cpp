// "show_in_folder": shows a file or folder a file search answered in its folder, selected by
// the desktop's file manager where one offers that (a file manager started is a launch, as the
// file's own application is).
#include "commands/found_file.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"path", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) { return act_on_found_file(args, ctx, &FileFinder::show_in_folder); }
}  // namespace
// Serial: the file manager is asked over the session bus, which may take a moment to start it.
extern const CommandDef show_in_folder{"show_in_folder", kArgs, Mode::Serial, body};
}  // namespace zb::commands
