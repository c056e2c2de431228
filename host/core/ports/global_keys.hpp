#pragma once
// A key combination that reaches the program whichever window has the keyboard: a server grab
// on X11, the desktop portal under Wayland.
#include <string>
#include <string_view>

#include "hotkey/accelerator.hpp"
#include "result.hpp"

namespace zb {

/// What became of a request for a combination.
enum class ShortcutState {
  Bound,        // the combination is the program's now
  Taken,        // another program holds it
  Unavailable,  // this session offers no global shortcuts
  Invalid,      // the keyboard has no such key
};

/// The page's name of a state: "bound", "taken", "unavailable", "invalid".
std::string_view shortcut_state_name(ShortcutState state);

/// Where the session binds no keys for programs, what the person can bind themselves: the line of
/// their compositor's configuration ("sway", "hyprland") or, for another, the command to bind.
struct ManualBinding {
  std::string compositor;  // "sway", "hyprland" or "other"; empty: nothing to offer
  std::string line;
};

class GlobalKeys {
 public:
  virtual ~GlobalKeys() = default;
  /// Takes `accelerator` in place of the current combination; when that fails the current one
  /// stays the program's.
  virtual ShortcutState bind(const hotkey::Accelerator& accelerator) = 0;
  /// Gives the keyboard back to the window that had it before the shortcut brought the bar
  /// forward; nothing happens when that window has gone or none was noted.
  virtual Status return_focus() = 0;
  /// What the person can bind by hand when `bind` answers Unavailable; empty by default.
  virtual ManualBinding manual_binding(const hotkey::Accelerator&) const { return {}; }
};

}  // namespace zb
