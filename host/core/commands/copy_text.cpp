// "copy_text": puts a text the page shows (a calculation's answer) on the desktop's clipboard.
#include "bridge/command.hpp"
#include "services/calculation.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"text", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  const std::optional<std::string> text = services::validate_copy_text(args.text(0));
  if (!text) return make_error(std::string(services::kInvalidCopyText));
  if (!ctx.services.clipboard) return make_error(std::string(services::kNoClipboard));
  const Status set = ctx.services.clipboard->set_text(*text);
  if (!set) return make_error(set.error());
  return Json(nullptr);
}
}  // namespace
// Sync: GTK's clipboard lives on the user-interface thread.
extern const CommandDef copy_text{"copy_text", kArgs, Mode::Sync, body};
}  // namespace zb::commands
