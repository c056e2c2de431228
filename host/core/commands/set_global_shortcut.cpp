// "set_global_shortcut": makes the combination the page sends the one that brings the bar
// forward from any window, and answers what became of it.
#include "bridge/command.hpp"
#include "hotkey/accelerator.hpp"

namespace zb::commands {
namespace {
constexpr ArgSpec kArgs[] = {{"accelerator", ArgKind::Text}};

Json answer(ShortcutState state, const std::string& accelerator) {
  Json out = Json::object();
  out["state"] = std::string(shortcut_state_name(state));
  out["accelerator"] = accelerator;
  return out;
}

Answer body(const Args& args, CommandContext& ctx) {
  // A refused text is an answer the panel shows, not a failure: the current combination stays.
  const Result<hotkey::Accelerator> parsed = hotkey::parse_accelerator(args.text(0));
  if (!parsed) {
    Json out = answer(ShortcutState::Invalid, args.text(0));
    out["reason"] = parsed.error();
    return out;
  }
  const std::string canonical = hotkey::accelerator_text(parsed.value());
  // Taken from every window, such a combination would stop working in all of them; no grab
  // is tried, so nothing is taken even for a moment.
  if (hotkey::reserved_by_programs(parsed.value())) {
    Json out = answer(ShortcutState::Invalid, canonical);
    out["reason"] = std::string(hotkey::kReserved);
    // Said apart from a misread text, so the panel can name the reason in the person's language.
    out["reserved"] = true;
    return out;
  }
  if (!ctx.services.global_keys) return answer(ShortcutState::Unavailable, canonical);
  const ShortcutState state = ctx.services.global_keys->bind(parsed.value());
  Json out = answer(state, canonical);
  // The line the person can put in their compositor's configuration instead.
  if (state == ShortcutState::Unavailable) {
    const ManualBinding manual = ctx.services.global_keys->manual_binding(parsed.value());
    if (!manual.compositor.empty() && !manual.line.empty()) {
      out["compositor"] = manual.compositor;
      out["bindLine"] = manual.line;
    }
  }
  return out;
}
}  // namespace
extern const CommandDef set_global_shortcut{"set_global_shortcut", kArgs, Mode::Sync, body};
}  // namespace zb::commands
