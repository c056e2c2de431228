// "show_in_folder": shows a file or folder a file search answered in its folder, selected by
// the desktop's file manager where one offers that.
#include "bridge/command.hpp"
#include "services/file_search.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"path", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> path = services::validate_file_path(args.text(0));
  if (!path) return make_error(std::string(services::kInvalidFilePath));
  if (!ctx.services.found_files) return make_error(std::string(services::kNoFileFinder));
  // A file manager started counts as a launch, as the file's own application does.
  if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
  if (Status st = ctx.services.found_files->show_in_folder(*path); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
// Serial: the file manager is asked over the session bus, which may take a moment to start it.
extern const CommandDef show_in_folder{"show_in_folder", kArgs, Mode::Serial, body};
}  // namespace zb::commands
