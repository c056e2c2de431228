// "forget_choices": every remembered choice goes, with the search history.
#include "bridge/command.hpp"
#include "ranking/choices.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext& ctx) {
  if (!ctx.services.choices) return Json(nullptr);
  const Status s = ctx.services.choices->clear();
  if (!s) return make_error(s.error());
  return Json(nullptr);
}
}  // namespace
// Serial: after every choice recorded before it.
extern const CommandDef forget_choices{"forget_choices", {}, Mode::Serial, body};
}  // namespace zb::commands
