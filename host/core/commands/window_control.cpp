// "window_control": one of two fixed keystrokes, sent to whatever has the focus after the answer.
#include "bridge/command.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"action", ArgKind::Text}};
constexpr std::string_view kUnknownAction = "action inconnue";
constexpr std::string_view kNoKeySender = "service de touches indisponible";

Answer body(const Args& args, CommandContext& ctx) {
  const std::string& action = args.text(0);
  KeyAction key;
  if (action == "task-view")
    key = KeyAction::TaskView;  // Ctrl+Tab
  else if (action == "minimize-all")
    key = KeyAction::MinimizeAll;  // Ctrl+Escape
  else
    return make_error(std::string(kUnknownAction));

  if (!ctx.services.keys) return make_error(std::string(kNoKeySender));
  // The sender only starts the keystroke; its outcome is not waited for.
  if (Status st = ctx.services.keys->send(key); !st) return make_error(st.error());
  return Json(nullptr);
}
}  // namespace
extern const CommandDef window_control{"window_control", kArgs, Mode::Sync, body};
}  // namespace zb::commands
