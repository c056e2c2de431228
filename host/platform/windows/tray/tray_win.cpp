/*
 * Keeps a notification-area icon alive through a hidden window that receives the icon's mouse
 * messages and owns its menu. create makes the window before the icon, because the icon is
 * registered against it; afterwards the creating thread must run a message loop for clicks to
 * arrive. The window's user data points back to the Tray, which therefore has to stay at one
 * address.
 */
#include "windows/tray/tray_win.hpp"

#include <shellapi.h>

#include "windows/system/win_text.hpp"

namespace zb::windows_platform {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr UINT kShowEntry = 1;
constexpr UINT kQuitEntry = 2;
constexpr const wchar_t* kClass = L"ZibrelToolbarTray";

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(const TrayOptions& options, HICON icon, OnEntry on_entry,
                                           OnLeftClick on_left_click) {
  if (!icon) return make_error("icône d'application manquante dans la config");
  std::unique_ptr<Tray> tray(new Tray);
  tray->options_ = options;
  tray->icon_ = icon;
  tray->on_entry_ = std::move(on_entry);
  tray->on_left_click_ = std::move(on_left_click);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  // A top-level window that is never shown (not a message-only one: the menu needs a window
  // that can take the foreground, or it does not close when the person clicks elsewhere).
  tray->window_ = CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, tray.get());
  if (!tray->window_) return make_error(last_error_text());
  // The notification area announces itself again after a restart of the shell.
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // The text is built before the returning function destroys the tray, whose own system calls
  // could replace the last error.
  if (!tray->add_icon()) return make_error(last_error_text());
  return tray;
}

bool Tray::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_;
  // At most 127 characters are copied into the 128 of szTip; the zeroed structure supplies the
  // terminator when a longer tooltip is cut.
  wcsncpy(data.szTip, widen(options_.tooltip).c_str(), sizeof data.szTip / sizeof(wchar_t) - 1);
  return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

Tray::~Tray() {
  if (!window_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  // Removed while the window still exists, since window and id together identify the icon.
  Shell_NotifyIconW(NIM_DELETE, &data);
  DestroyWindow(window_);
}

void Tray::open_menu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_ENABLED, kShowEntry, widen(options_.show_text).c_str());
  AppendMenuW(menu, MF_STRING | MF_ENABLED, kQuitEntry, widen(options_.quit_text).c_str());
  POINT at;
  GetCursorPos(&at);
  // The documented way for the menu to close when the person clicks elsewhere.
  SetForegroundWindow(window_);
  // TPM_RETURNCMD makes the call wait and return the entry's id, or 0 when the menu is dismissed,
  // which matches neither entry.
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen == kShowEntry && on_entry_) on_entry_("show");
  if (chosen == kQuitEntry && on_entry_) on_entry_("quit");
}

LRESULT CALLBACK Tray::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // WM_NCCREATE arrives inside CreateWindowExW and carries the pointer given there. Messages
  // before it find no tray and take the default path.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* tray = reinterpret_cast<Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (tray && message == kIconMessage) {
    switch (LOWORD(l)) {
      case WM_LBUTTONUP:
        // Runs first because open_menu does not return until the menu has closed.
        if (tray->on_left_click_) tray->on_left_click_();
        tray->open_menu();
        break;
      case WM_RBUTTONUP:
        tray->open_menu();
        break;
      default:
        break;
    }
    return 0;
  }
  // taskbar_created_ is 0 until registered, and so is WM_NULL, which open_menu posts; the test
  // against 0 keeps the two from matching.
  if (tray && message == tray->taskbar_created_ && message != 0) {
    tray->add_icon();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace zb::windows_platform
