#pragma once
// The global shortcut through RegisterHotKey: the system tells us when another program holds
// the combination, and WM_HOTKEY reaches our message window whichever window has the keyboard.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "ports/global_keys.hpp"

namespace zb::windows_platform {

/// The accelerator's modifiers (MOD_…) and virtual key, or nothing when the keyboard has none.
struct HotKeyCode {
  UINT modifiers;
  UINT vk;
};
std::optional<HotKeyCode> hot_key_code(const hotkey::Accelerator& accelerator);

class HotKeys final : public GlobalKeys {
 public:
  /// Registers on `window` (a window of the UI thread, which receives WM_HOTKEY).
  explicit HotKeys(HWND window) : window_(window) {}
  ~HotKeys() override;
  ShortcutState bind(const hotkey::Accelerator& accelerator) override;
  Status return_focus() override;
  /// Notes the window that had the keyboard, then calls `on_press`; from the window's WM_HOTKEY.
  void pressed();
  void set_on_press(std::function<void()> on_press) { on_press_ = std::move(on_press); }
  static constexpr int kId = 1;

 private:
  HWND window_;
  bool registered_ = false;
  std::optional<HotKeyCode> current_;
  HWND previous_ = nullptr;
  std::function<void()> on_press_;
};

}  // namespace zb::windows_platform
