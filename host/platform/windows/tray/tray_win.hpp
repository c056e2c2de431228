#pragma once
// The notification-area icon with its two entries. A left click's release shows the bar and
// opens the menu; a right click opens the menu alone.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "result.hpp"

namespace zb::windows_platform {

struct TrayOptions {
  std::string tooltip;
  std::string show_text;
  std::string quit_text;
};

class Tray {
 public:
  using OnEntry = std::function<void(const std::string& id)>;  // "show" or "quit"
  using OnLeftClick = std::function<void()>;
  /// Adds the icon; the error is the system's text when the notification area refuses it.
  static Result<std::unique_ptr<Tray>> create(const TrayOptions& options, HICON icon, OnEntry on_entry,
                                              OnLeftClick on_left_click);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  /// The hidden window that owns the icon and its menu.
  HWND window() const { return window_; }

 private:
  Tray() = default;
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  void open_menu();
  bool add_icon();
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  TrayOptions options_;
  OnEntry on_entry_;
  OnLeftClick on_left_click_;
  UINT taskbar_created_ = 0;
};

}  // namespace zb::windows_platform
