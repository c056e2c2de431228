// "open_file": opens a file or folder a file search answered with the desktop's default
// application for its type.
#include "bridge/command.hpp"
#include "services/file_search.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"path", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> path = services::validate_file_path(args.text(0));
  if (!path) return make_error(std::string(services::kInvalidFilePath));
  if (!ctx.services.found_files) return make_error(std::string(services::kNoFileFinder));
  if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
  if (Status st = ctx.services.found_files->open(*path); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
// Serial: the file's type is read from the disk, behind the searches on the same worker.
extern const CommandDef open_file{"open_file", kArgs, Mode::Serial, body};
}  // namespace zb::commands
