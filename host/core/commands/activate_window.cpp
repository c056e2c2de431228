// "activate_window": brings another program's window forward, by the identifier a search
// answered; only a window the window manager lists as a client, never the program's own.
#include "bridge/command.hpp"
#include "services/window_match.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"id", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::uint64_t> id = services::parse_window_id(args.text(0));
  if (!id) return make_error(std::string(services::kInvalidWindowId));
  if (!ctx.services.windows) return make_error(std::string(services::kUnknownWindow));
  if (Status st = ctx.services.windows->activate(*id); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
// Sync: the activation carries the time of the person's last key, which GDK keeps on the
// user-interface thread.
extern const CommandDef activate_window{"activate_window", kArgs, Mode::Sync, body};
}  // namespace zb::commands
