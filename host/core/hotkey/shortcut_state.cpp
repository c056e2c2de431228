/*
 * Gives each shortcut state its fixed lower-case word; a value outside the enum also reads as
 * "invalid".
 */
#include "ports/global_keys.hpp"

namespace zb {

std::string_view shortcut_state_name(ShortcutState state) {
  switch (state) {
    case ShortcutState::Bound: return "bound";
    case ShortcutState::Taken: return "taken";
    case ShortcutState::Unavailable: return "unavailable";
    case ShortcutState::Invalid: return "invalid";
  }
  return "invalid";
}

}  // namespace zb
