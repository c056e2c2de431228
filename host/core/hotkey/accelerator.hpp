#pragma once
// The text of a key combination, as the settings panel records it ("Ctrl+Alt+Z"), read and
// checked before any platform sees it.
#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"

namespace zb::hotkey {

/// Modifier bits of an accelerator.
enum Modifier : std::uint8_t { kCtrl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

struct Accelerator {
  std::uint8_t modifiers = 0;
  /// The key's canonical name: "A"…"Z", "0"…"9", "F1"…"F24" or a name of kKeyNames.
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

/// The combination the program grabs until the user picks another: Ctrl and Alt with Z is taken
/// by no default binding of the common desktops or input methods.
inline constexpr std::string_view kDefaultAccelerator = "Ctrl+Alt+Z";

/// Error texts of `parse_accelerator`.
inline constexpr std::string_view kEmpty = "raccourci vide";
inline constexpr std::string_view kTooLong = "raccourci trop long";
inline constexpr std::string_view kUnknownKey = "touche inconnue";
inline constexpr std::string_view kUnknownModifier = "modificateur inconnu";
inline constexpr std::string_view kRepeatedModifier = "modificateur répété";
inline constexpr std::string_view kNoKey = "touche manquante";
inline constexpr std::string_view kNeedsModifier = "il faut Ctrl, Alt ou Super avec cette touche";
/// The refusal of a combination that `reserved_by_programs` names.
inline constexpr std::string_view kReserved = "combinaison utilisée par les autres programmes";

/// Reads "Mod+…+Key": tokens separated by "+", letter case and blanks around tokens ignored;
/// modifiers Ctrl (Control), Alt, Shift, Super (Meta, Win), each at most once, then one key.
/// A key other than a function key needs Ctrl, Alt or Super, so typing is never taken away.
Result<Accelerator> parse_accelerator(std::string_view text);

/// The canonical text: modifiers in the order Ctrl, Alt, Shift, Super, then the key.
std::string accelerator_text(const Accelerator& accelerator);

/// Whether other programs or the desktop rely on this combination, so that taking it from every
/// window would break them: Ctrl (or Ctrl+Shift) with a letter, a digit, an editing key or F1–F5;
/// Alt (or Alt+Shift) with a letter, a digit, an arrow, Home, Tab, Escape, Space, F1–F4, F7, F8
/// or F10 (menus, tabs, back and forward, the window manager's keys); Ctrl+Alt with L, T, D, an
/// arrow, Tab, Delete, Backspace or F1–F12 (locking, a terminal, desktops, the consoles); Super
/// (with Ctrl or Shift or not) with an arrow, Tab or Space, and Super alone with L, D, E, A, S,
/// V, H, M or P; Print with any modifier; any key with no modifier but Shift.
bool reserved_by_programs(const Accelerator& accelerator);

/// Whether the key is one of F1…F24.
bool is_function_key(std::string_view key);

}  // namespace zb::hotkey
