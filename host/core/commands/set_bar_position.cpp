// "set_bar_position": stores where the user left the bar, as sent; snapping happens on reading.
#include "bridge/command.hpp"
#include "window/position_store.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"x", ArgKind::Number}, {"y", ArgKind::Number}};

Answer body(const Args& args, CommandContext& ctx) {
  const window::Point p{args.number(0), args.number(1)};

  const Result<std::string> path = window::bar_position_path(ctx.services.files);
  if (!path) return make_error(path.error());
  ConfigFiles& files = *ctx.services.files;

  if (Status st = files.create_dirs(std::string(window::directory_of(path.value()))); !st)
    return make_error(st.error());
  // Replaced as a whole so that a failed write leaves the previous position in place.
  if (Status st = files.write_file_atomic(path.value(), window::format_bar_position(p)); !st)
    return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef set_bar_position{"set_bar_position", kArgs, Mode::Sync, body};
}  // namespace zb::commands
