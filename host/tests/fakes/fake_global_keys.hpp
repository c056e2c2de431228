/*
 * Logs each bind before answering the preset state, and changes bound only when that state is
 * Bound, so a refused attempt leaves the earlier combination in place.
 */
#pragma once
// Records the combinations asked of the global-shortcut port and answers a set state.
#include <optional>
#include <string>
#include <vector>

#include "ports/global_keys.hpp"

namespace zb::fakes {

class FakeGlobalKeys : public GlobalKeys {
 public:
  std::vector<hotkey::Accelerator> asked;
  ShortcutState next = ShortcutState::Bound;
  std::optional<hotkey::Accelerator> bound;
  int focus_returns = 0;
  std::optional<std::string> focus_fail;
  ManualBinding manual;

  ShortcutState bind(const hotkey::Accelerator& accelerator) override {
    asked.push_back(accelerator);
    if (next == ShortcutState::Bound) bound = accelerator;
    return next;
  }
  Status return_focus() override {
    // Counted before the failure is checked, so a refused return counts too.
    ++focus_returns;
    if (focus_fail) return Error{*focus_fail};
    return {};
  }
  ManualBinding manual_binding(const hotkey::Accelerator&) const override { return manual; }
};

}  // namespace zb::fakes
