/*
 * Reads the text of a key combination into modifier bits and a canonical key name, writes it back
 * as text, and judges whether other programs depend on it. Parsing settles the key's spelling
 * once, so the later functions can compare it exactly. Parsing does not apply the reserved check:
 * a caller that wants it must ask for it with the parsed result.
 */
#include "hotkey/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace zb::hotkey {
namespace {

// Named keys besides letters, digits and function keys, in their canonical spelling.
constexpr std::array<std::string_view, 28> kKeyNames = {
    "Space",  "Tab",   "Enter",     "Backspace", "Insert",     "Delete",       "Home",
    "End",    "PageUp", "PageDown", "Up",        "Down",       "Left",         "Right",
    "Pause",  "Print", "Minus",     "Equal",     "Comma",      "Period",       "Slash",
    "Semicolon", "Quote", "Backquote", "Backslash", "BracketLeft", "BracketRight", "Escape"};

// Counted in bytes after the outer blanks are trimmed; it also bounds the number of tokens.
constexpr std::size_t kMaxText = 64;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The result is a view into the caller's text, which must outlive it; all-blank text becomes
// empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Zero means "not a modifier". The parser uses this both ways: to demand a modifier before the
// last token and to refuse one as the last.
int modifier_of(std::string_view token) {
  const std::string t = lower(token);
  if (t == "ctrl" || t == "control") return kCtrl;
  if (t == "alt") return kAlt;
  if (t == "shift") return kShift;
  if (t == "super" || t == "meta" || t == "win") return kSuper;
  return 0;
}

// The canonical spelling of a key token, or "" when there is no such key.
std::string key_of(std::string_view token) {
  // One character is settled here, so "f" is the letter F and not an unfinished function key.
  // Punctuation must be named: "Minus" is known, "-" is not.
  if (token.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(token[0]);
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::toupper(c)));
    if (std::isdigit(c)) return std::string(token);
    return "";
  }
  const std::string t = lower(token);
  // At most two digits can follow the "f", and at least one does since single characters have
  // returned, so stoi neither throws nor overflows.
  if (t.size() <= 3 && t[0] == 'f' && std::all_of(t.begin() + 1, t.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int n = std::stoi(t.substr(1));
    // A leading zero is refused to keep one spelling per key: "f5" gives "F5", while "f05" and
    // "f25" give "".
    if (t[1] != '0' && n >= 1 && n <= 24) return "F" + std::to_string(n);
    return "";
  }
  for (std::string_view name : kKeyNames)
    if (lower(name) == t) return std::string(name);
  return "";
}

}  // namespace

bool is_function_key(std::string_view key) {
  // The length test keeps the letter F out; the number's range is left to key_of.
  return key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1]));
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  text = trim(text);
  if (text.empty()) return make_error(std::string(kEmpty));
  if (text.size() > kMaxText) return make_error(std::string(kTooLong));
  std::vector<std::string_view> tokens;
  // There is always one token more than there are plus signs, so tokens.back() below is valid even
  // without any.
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    tokens.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Accelerator acc;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const int bit = modifier_of(tokens[i]);
    // An empty token, as in "Ctrl++Z", is reported as an unknown key.
    if (bit == 0) return make_error(std::string(tokens[i].empty() ? kUnknownKey : kUnknownModifier));
    // Compared by bit, not by word, so "Ctrl+Control+Z" counts as a repeat.
    if (acc.modifiers & bit) return make_error(std::string(kRepeatedModifier));
    acc.modifiers |= static_cast<std::uint8_t>(bit);
  }
  const std::string_view last = tokens.back();
  // Tested before key_of so that "Ctrl+Alt" reports a missing key, not an unknown one.
  if (modifier_of(last) != 0) return make_error(std::string(kNoKey));
  acc.key = key_of(last);
  if (acc.key.empty()) return make_error(std::string(last.empty() ? kNoKey : kUnknownKey));
  // Shift alone is not enough: "Shift+A" is refused here, "Shift+F5" passes.
  if ((acc.modifiers & (kCtrl | kAlt | kSuper)) == 0 && !is_function_key(acc.key))
    return make_error(std::string(kNeedsModifier));
  return acc;
}

bool reserved_by_programs(const Accelerator& accelerator) {
  const std::string& key = accelerator.key;
  // Shift is dropped first, so Ctrl+Shift+T is judged as Ctrl+T.
  const std::uint8_t mods = accelerator.modifiers & static_cast<std::uint8_t>(~kShift);
  const bool letter_or_digit = key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]));
  const bool arrow = key == "Up" || key == "Down" || key == "Left" || key == "Right";
  const auto one_of = [&](std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  // F1 … F`last`.
  const auto function_up_to = [&](int last) {
    if (!is_function_key(key)) return false;
    const int n = std::atoi(key.c_str() + 1);
    return n >= 1 && n <= last;
  };
  if (key == "Print") return true;
  // With no modifier but Shift, every key types or acts in the program that has the keyboard.
  if (mods == 0) return true;
  // Equality, not a bit test: Ctrl+Super must fall through to the Super rule below.
  if (mods == kCtrl) {
    // Editing keys, and the first function keys (help, close tab, reload, the desktops).
    return letter_or_digit || function_up_to(5) ||
           one_of({"Space", "Tab", "Enter", "Backspace", "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
                   "Up", "Down", "Left", "Right", "Escape", "Minus", "Equal", "Slash"});
  }
  // A menu's letter, a tab's number, back and forward, the window manager's own keys (its
  // menu, moving, resizing, switching, closing).
  if (mods == kAlt)
    return letter_or_digit || arrow || function_up_to(4) || one_of({"Tab", "Escape", "Space", "Home", "F7", "F8", "F10"});
  // Locking the screen, a terminal, the consoles of Linux, switching desktops and windows.
  if (mods == (kCtrl | kAlt))
    return key == "L" || key == "T" || key == "D" || arrow || function_up_to(12) ||
           one_of({"Delete", "Backspace", "Tab"});
  // Locking, switching windows and input sources, tiling, and the desktop's own letters.
  if ((mods & kSuper) && (mods & kAlt) == 0)
    return arrow || one_of({"Tab", "Space"}) || (mods == kSuper && one_of({"L", "D", "E", "A", "S", "V", "H", "M", "P"}));
  // The default Ctrl+Alt+Z ends here, as its letter is not among those listed for Ctrl+Alt.
  return false;
}

std::string accelerator_text(const Accelerator& accelerator) {
  std::string out;
  // This order alone fixes the output: modifiers 5 (1 + 4) with "F5" give "Ctrl+Shift+F5", however
  // they were typed.
  constexpr std::pair<Modifier, std::string_view> kOrder[] = {
      {kCtrl, "Ctrl"}, {kAlt, "Alt"}, {kShift, "Shift"}, {kSuper, "Super"}};
  for (const auto& [bit, name] : kOrder)
    if (accelerator.modifiers & bit) {
      out += name;
      out += '+';
    }
  return out + accelerator.key;
}

}  // namespace zb::hotkey
