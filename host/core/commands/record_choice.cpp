// "record_choice": the person chose the row `key` (its "choiceKey", or "web") for the text
// `text`; it rises for that text and its beginnings (ranking/choices.hpp).
#include "bridge/command.hpp"
#include "commands/ranked.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"text", ArgKind::Text}, {"key", ArgKind::Text}};

Answer body(const Args& args, CommandContext& ctx) {
  if (!ctx.services.choices) return Json(nullptr);
  const Status s = ctx.services.choices->record(args.text(0), args.text(1), now_seconds());
  if (!s) return make_error(s.error());
  return Json(nullptr);
}
}  // namespace
// Serial: the file is replaced in the order the choices were made.
extern const CommandDef record_choice{"record_choice", kArgs, Mode::Serial, body};
}  // namespace zb::commands
