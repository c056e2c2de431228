/*
 * Turns an accelerator into RegisterHotKey codes and keeps at most one combination bound for a
 * window. bind swaps the registration; pressed and return_focus work as a pair, the first noting
 * the foreground window and the second handing the foreground back to it once. Windows ties a hot
 * key to the thread that owns the window, so bind and the destructor must run there.
 */
#include "windows/desktop/global_keys_win.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "windows/system/win_text.hpp"

namespace zb::windows_platform {
namespace {

constexpr std::array<std::pair<std::string_view, UINT>, 28> kKeys = {{
    {"Space", VK_SPACE},       {"Tab", VK_TAB},          {"Enter", VK_RETURN},       {"Backspace", VK_BACK},
    {"Insert", VK_INSERT},     {"Delete", VK_DELETE},    {"Home", VK_HOME},          {"End", VK_END},
    {"PageUp", VK_PRIOR},      {"PageDown", VK_NEXT},    {"Up", VK_UP},              {"Down", VK_DOWN},
    {"Left", VK_LEFT},         {"Right", VK_RIGHT},      {"Pause", VK_PAUSE},        {"Print", VK_SNAPSHOT},
    {"Minus", VK_OEM_MINUS},   {"Equal", VK_OEM_PLUS},   {"Comma", VK_OEM_COMMA},    {"Period", VK_OEM_PERIOD},
    {"Slash", VK_OEM_2},       {"Semicolon", VK_OEM_1},  {"Quote", VK_OEM_7},        {"Backquote", VK_OEM_3},
    {"Backslash", VK_OEM_5},   {"BracketLeft", VK_OEM_4}, {"BracketRight", VK_OEM_6}, {"Escape", VK_ESCAPE},
}};

}  // namespace

std::optional<HotKeyCode> hot_key_code(const hotkey::Accelerator& a) {
  // MOD_NOREPEAT gives one WM_HOTKEY for a press, however long the keys are held.
  UINT mods = MOD_NOREPEAT;
  if (a.modifiers & hotkey::kCtrl) mods |= MOD_CONTROL;
  if (a.modifiers & hotkey::kAlt) mods |= MOD_ALT;
  if (a.modifiers & hotkey::kShift) mods |= MOD_SHIFT;
  if (a.modifiers & hotkey::kSuper) mods |= MOD_WIN;
  const std::string& k = a.key;
  // Upper-case letters and digits have virtual-key codes equal to their ASCII values, so 'A' is
  // 0x41 in both. Lower case does not match.
  if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9')))
    return HotKeyCode{mods, static_cast<UINT>(k[0])};
  if (hotkey::is_function_key(k)) {
    // "F5" gives n = 5 and VK_F1 + 4, which is VK_F5.
    const int n = std::stoi(k.substr(1));
    if (n >= 1 && n <= 24) return HotKeyCode{mods, static_cast<UINT>(VK_F1 + n - 1)};
    return std::nullopt;
  }
  for (const auto& [name, vk] : kKeys)
    if (name == k) return HotKeyCode{mods, vk};
  return std::nullopt;
}

HotKeys::~HotKeys() {
  if (registered_) UnregisterHotKey(window_, kId);
}

ShortcutState HotKeys::bind(const hotkey::Accelerator& accelerator) {
  const std::optional<HotKeyCode> code = hot_key_code(accelerator);
  if (!code) return ShortcutState::Invalid;
  // The same combination must stop here: the trial below would collide with our own registration
  // and report Taken.
  if (registered_ && current_ && current_->modifiers == code->modifiers && current_->vk == code->vk)
    return ShortcutState::Bound;
  // The new combination is tried under a second id first, so a refusal keeps the current one.
  constexpr int kTrial = kId + 1;
  if (!RegisterHotKey(window_, kTrial, code->modifiers, code->vk))
    return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? ShortcutState::Taken : ShortcutState::Unavailable;
  // The trial has to be released before kId can take the same combination.
  UnregisterHotKey(window_, kTrial);
  if (registered_) UnregisterHotKey(window_, kId);
  registered_ = RegisterHotKey(window_, kId, code->modifiers, code->vk) != FALSE;
  current_ = registered_ ? code : std::nullopt;
  return registered_ ? ShortcutState::Bound : ShortcutState::Taken;
}

Status HotKeys::return_focus() {
  if (previous_ && IsWindow(previous_)) SetForegroundWindow(previous_);
  previous_ = nullptr;
  return {};
}

void HotKeys::pressed() {
  // Read before the callback, which may bring another window to the front.
  previous_ = GetForegroundWindow();
  if (on_press_) on_press_();
}

}  // namespace zb::windows_platform
