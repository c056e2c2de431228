/*
 * Runs the Windows shell: frameless windows measured in logical units, and the message loop behind
 * them. WinShell owns the windows by label and a message-only window; post_to_ui queues a task
 * under a mutex and wakes that window, whose procedure runs it on the UI thread. WinWindow
 * converts to pixels with its monitor's scale and clears hwnd_ once Windows destroys it, after
 * which calls such as show return an error. Each destruction posts a check that ends run with code
 * 0 when no window is left. Construction, create_windows and run belong on one thread.
 */
#include "windows/shell/win_shell.hpp"

#include <shellapi.h>

#include <cmath>

#include "windows/desktop/global_keys_win.hpp"
#include "windows/system/win_text.hpp"

namespace zb::windows_platform {
namespace {

constexpr const wchar_t* kWindowClass = L"ZibrelToolbarWindow";
constexpr const wchar_t* kMessageClass = L"ZibrelToolbarMessages";
// Numbers from WM_APP up are free for a program's own messages, so these cannot clash with system
// ones.
constexpr UINT kRunPosted = WM_APP + 10;
constexpr UINT kAppBarMessage = WM_APP + 11;

// Rounds to the nearest pixel, halves away from zero: 33 at scale 1.5 is 49.5 and becomes 50.
int physical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// Looks an export up at run time, so the program still starts on a Windows without it; callers
// must handle nullptr. A module loaded here is kept, which keeps the pointer valid.
template <class F>
F system_function(const wchar_t* module, const char* name) {
  HMODULE m = GetModuleHandleW(module);
  if (!m) m = LoadLibraryW(module);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// 96 dots per inch is scale 1, so 144 gives 1.5.
double system_scale() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace

// Call this before the first window exists, since the process's DPI awareness has to be set by
// then. Where neither per-monitor mode is accepted, one scale serves the whole system.
void use_per_monitor_scale() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (const auto set = system_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    if (set(reinterpret_cast<HANDLE>(-4)) || set(reinterpret_cast<HANDLE>(-3))) return;  // per monitor v2, v1
  SetProcessDPIAware();
}

// Falls back to the system scale when Windows lacks the function, the monitor is null or the call
// fails, so the result is above zero and can be divided by.
double monitor_scale(HMONITOR monitor) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto get = system_function<GetDpi>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (get && monitor && SUCCEEDED(get(monitor, 0, &x, &y)) && x > 0) return x / 96.0;
  return system_scale();
}

// --- windows ---------------------------------------------------------------------------------

Result<std::unique_ptr<WinWindow>> WinWindow::create(const WindowSpec& wanted, std::function<void()> on_destroyed) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return make_error(last_error_text());
  std::unique_ptr<WinWindow> w(new WinWindow);
  w->on_destroyed_ = std::move(on_destroyed);
  w->resizable_ = wanted.resizable;
  w->asked_ = LogicalSize{wanted.width, wanted.height};
  // Frameless whatever the configuration: both windows draw their own edges. A tool window has
  // no taskbar button.
  DWORD ex = wanted.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (wanted.always_on_top) ex |= WS_EX_TOPMOST;
  // The window starts hidden and 1 x 1, because its scale is known only once it is on a monitor;
  // set_size follows. Passing w.get() lets procedure find the object from WM_NCCREATE on. If a
  // later step fails, the unique_ptr destroys the window.
  w->hwnd_ = CreateWindowExW(ex, kWindowClass, widen(wanted.title).c_str(), WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1, 1,
                             nullptr, nullptr, instance, w.get());
  if (!w->hwnd_) return make_error(last_error_text());
  if (Status st = w->set_size(wanted.width, wanted.height); !st) return make_error(st.error());
  // A configured position wins over centring.
  if (wanted.position) {
    if (Status st = w->set_position((*wanted.position)[0], (*wanted.position)[1]); !st) return make_error(st.error());
  } else if (wanted.centered) {
    const Result<std::optional<MonitorInfo>> m = w->current_monitor();
    if (m && m.value()) {
      const MonitorInfo& mi = *m.value();
      // The monitor's bounds are in pixels and set_position wants logical units. For a monitor at
      // x 1920, 1920 wide, at scale 1.5, ax and aw are both 1280; a window 800 wide goes to 1280 +
      // 240 = 1520, which set_position turns into pixel 2280.
      const double ax = mi.x / mi.scale_factor, ay = mi.y / mi.scale_factor;
      const double aw = mi.width / mi.scale_factor, ah = mi.height / mi.scale_factor;
      (void)w->set_position(ax + (aw - wanted.width) / 2, ay + (ah - wanted.height) / 2);
    }
  }
  return w;
}

WinWindow::~WinWindow() {
  // DestroyWindow sends WM_DESTROY before it returns, so the callback is cleared first and does
  // not run for an object being destroyed. The brush goes last, as the window may paint with it
  // until then.
  on_destroyed_ = nullptr;
  if (hwnd_) DestroyWindow(hwnd_);
  if (brush_) DeleteObject(brush_);
}

Status WinWindow::gone() const { return make_error(system_error_text(ERROR_INVALID_WINDOW_HANDLE)); }

Status WinWindow::show() {
  if (!hwnd_) return gone();
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  return {};
}

Status WinWindow::show_without_focus() {
  if (!hwnd_) return gone();
  if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  return {};
}

Status WinWindow::hide() {
  if (!hwnd_) return gone();
  ShowWindow(hwnd_, SW_HIDE);
  return {};
}

Status WinWindow::set_focus() {
  if (!hwnd_) return gone();
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  return {};
}

Status WinWindow::close() {
  if (!hwnd_) return gone();
  // WM_DESTROY is handled inside this call: on success hwnd_ is already null and on_destroyed_ has
  // run.
  if (!DestroyWindow(hwnd_)) return make_error(last_error_text());
  return {};
}

Result<bool> WinWindow::is_always_on_top() {
  if (!hwnd_) return make_error(gone().error());
  return (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

Status WinWindow::set_always_on_top(bool on) {
  if (!hwnd_) return gone();
  if (!SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
    return make_error(last_error_text());
  return {};
}

Status WinWindow::set_resizable(bool on) {
  if (!hwnd_) return gone();
  // A frameless window has no edge to drag; the flag only keeps the shell's contract.
  resizable_ = on;
  return {};
}

Status WinWindow::set_size(double width, double height) {
  if (!hwnd_) return gone();
  const Result<double> scale = scale_factor();
  if (!scale) return make_error(scale.error());
  if (!SetWindowPos(hwnd_, nullptr, 0, 0, physical(width, scale.value()), physical(height, scale.value()),
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
    return make_error(last_error_text());
  // Recorded only after Windows accepted the size, since WM_DPICHANGED applies this value again.
  // The reserved band depends on the window's height and the view on its client area, so both
  // follow.
  asked_ = LogicalSize{width, height};
  if (reserving_) place_reservation();
  if (view_) view_->fit();
  return {};
}

Status WinWindow::set_position(double x, double y) {
  if (!hwnd_) return gone();
  // The scale is that of the monitor the window is on before the move.
  const Result<double> scale = scale_factor();
  if (!scale) return make_error(scale.error());
  if (!SetWindowPos(hwnd_, nullptr, physical(x, scale.value()), physical(y, scale.value()), 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
    return make_error(last_error_text());
  // The window may now be nearer the other edge or on another monitor.
  if (reserving_) place_reservation();
  return {};
}

Result<std::optional<MonitorInfo>> WinWindow::current_monitor() {
  if (!hwnd_) return make_error(gone().error());
  HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // An empty optional means no monitor could be read; an error means the window is gone.
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::optional<MonitorInfo>{};
  const RECT& r = info.rcMonitor;  // the full bounds, the taskbar included
  // The bounds are in pixels on the virtual desktop, so left and top can be negative for a monitor
  // left of or above the primary one.
  return std::optional<MonitorInfo>(MonitorInfo{double(r.left), double(r.top), double(r.right - r.left),
                                                double(r.bottom - r.top), monitor_scale(monitor)});
}

Result<PhysicalPosition> WinWindow::outer_position() {
  if (!hwnd_) return make_error(gone().error());
  RECT r;
  if (!GetWindowRect(hwnd_, &r)) return make_error(last_error_text());
  return PhysicalPosition{r.left, r.top};
}

Result<double> WinWindow::scale_factor() {
  if (!hwnd_) return make_error(gone().error());
  return monitor_scale(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
}

// Needs a live window already registered with ABM_NEW. On a monitor from 0 to 1080, a bar from
// 1000 to 1040 is 1000 from the top and 40 from the bottom, so the band is 1040 to 1080. A tie
// goes to the top.
void WinWindow::place_reservation() {
  RECT r;
  GetWindowRect(hwnd_, &r);
  HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  bar.hWnd = hwnd_;
  // The edge the bar is nearer to; the reserved band is the bar's own height across the monitor.
  const bool top = (r.top - info.rcMonitor.top) <= (info.rcMonitor.bottom - r.bottom);
  bar.uEdge = top ? ABE_TOP : ABE_BOTTOM;
  bar.rc = info.rcMonitor;
  if (top) bar.rc.bottom = bar.rc.top + (r.bottom - r.top);
  else bar.rc.top = bar.rc.bottom - (r.bottom - r.top);
  // The query lets the system adjust the rectangle around the taskbar and other bars; the second
  // call then reserves the adjusted one.
  SHAppBarMessage(ABM_QUERYPOS, &bar);
  SHAppBarMessage(ABM_SETPOS, &bar);
}

Status WinWindow::set_edge_reservation(bool on) {
  if (!hwnd_) return gone();
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  bar.hWnd = hwnd_;
  // Asking for the state already in force does nothing and succeeds. ABM_NEW must come before
  // place_reservation, which positions a bar the system already knows.
  if (on && !reserving_) {
    bar.uCallbackMessage = kAppBarMessage;
    if (!SHAppBarMessage(ABM_NEW, &bar)) return make_error(system_error_text(ERROR_NOT_SUPPORTED));
    reserving_ = true;
    place_reservation();
  } else if (!on && reserving_) {
    SHAppBarMessage(ABM_REMOVE, &bar);
    reserving_ = false;
  }
  return {};
}

Result<LogicalSize> WinWindow::size() {
  if (!hwnd_) return make_error(gone().error());
  // The size as asked, not measured back: 33 at scale 1.5 takes 50 pixels, which would read back
  // as 33.3.
  return asked_;
}

Status WinWindow::set_shape(const std::vector<WindowRect>& parts) {
  if (!hwnd_) return gone();
  // No parts removes the region, so the whole window shows again.
  if (parts.empty()) {
    SetWindowRgn(hwnd_, nullptr, TRUE);
    return {};
  }
  const double scale = scale_factor().value_or(1.0);
  // Starts empty so that the union holds nothing but the parts.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  for (const WindowRect& p : parts) {
    // Edges are rounded rather than widths, so touching parts stay joined: at scale 1.25, parts
    // from 0 to 10 and from 10 to 20 both meet at pixel 13.
    HRGN part = CreateRectRgn(physical(p.x, scale), physical(p.y, scale), physical(p.x + p.width, scale),
                              physical(p.y + p.height, scale));
    CombineRgn(shape, shape, part, RGN_OR);
    DeleteObject(part);
  }
  // The window owns the region from here on.
  if (!SetWindowRgn(hwnd_, shape, TRUE)) {
    // The error code is read before DeleteObject can change it. After a refusal the region is
    // still ours to delete.
    const DWORD e = GetLastError();
    DeleteObject(shape);
    return make_error(system_error_text(e));
  }
  return {};
}

Status WinWindow::set_page_colour(const Colour& colour) {
  if (!hwnd_) return gone();
  colour_ = colour;
  if (brush_) DeleteObject(brush_);
  // Channels run from 0 to 1, so 0.5 becomes 128. WM_ERASEBKGND fills with this brush, and the
  // InvalidateRect below asks for that erase so the new colour appears.
  brush_ = CreateSolidBrush(RGB(static_cast<int>(std::lround(colour.red * 255)),
                                static_cast<int>(std::lround(colour.green * 255)),
                                static_cast<int>(std::lround(colour.blue * 255))));
  if (view_) view_->set_background(colour);
  InvalidateRect(hwnd_, nullptr, TRUE);
  return {};
}

LRESULT CALLBACK WinWindow::procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
  // Null for messages that arrive before WM_NCCREATE or after WM_DESTROY, hence the tests on self
  // below.
  auto* self = reinterpret_cast<WinWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      if (self && self->brush_) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(w), &r, self->brush_);
        // A non-zero result tells Windows that the background is done; without a brush the default
        // handling applies.
        return 1;
      }
      break;
    // A window asked for at 400 x 40 goes from 400 x 40 pixels at scale 1 to 600 x 60 at 1.5.
    case WM_DPICHANGED:
      // The logical size stays; the physical one follows the new monitor's scale.
      if (self) (void)self->set_size(self->asked_.width, self->asked_.height);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (self) {
        // The reservation is withdrawn while the handle is still valid, so the band does not
        // outlive the window.
        if (self->reserving_) {
          APPBARDATA bar{};
          bar.cbSize = sizeof bar;
          bar.hWnd = hwnd;
          SHAppBarMessage(ABM_REMOVE, &bar);
          self->reserving_ = false;
        }
        // The handle and the stored pointer are cleared before the callback, so whatever it calls
        // already finds the window gone and later messages no longer reach this object.
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (self->on_destroyed_) self->on_destroyed_();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

// --- the shell -------------------------------------------------------------------------------

WinShell::WinShell(const AppConfiguration& config) : config_(config) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.lpszClassName = kMessageClass;
  RegisterClassExW(&wc);
  // A message-only window is never shown and gets no broadcasts; it exists to receive posted tasks
  // and WM_HOTKEY.
  message_window_ = CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

WinShell::~WinShell() {
  // The windows go before the message window. Their destructor clears the callback, so this
  // teardown posts no exit check.
  windows_.clear();
  if (message_window_) DestroyWindow(message_window_);
}

Status WinShell::create_windows(PageViews* views, BridgeCore* bridge) {
  for (const WindowSpec& wanted : config_.windows) {
    const std::string label(wanted.label);
    Result<std::unique_ptr<WinWindow>> w = WinWindow::create(wanted, [this, label] {
      // Closing the last window ends the program with code 0.
      post_to_ui([this] {
        // Destroyed windows stay in the map, so each is asked whether it is alive. The check is
        // posted so that it runs after WM_DESTROY has been handled.
        bool any = false;
        for (const auto& [name, window] : windows_) any = any || window->alive();
        if (!any) exit(0);
      });
    });
    if (!w) return make_error(w.error());
    // The view is attached before the window is shown. Without views or a bridge the windows open
    // with no page.
    if (views && bridge) {
      Result<std::unique_ptr<PageView>> view = views->create(w.value()->hwnd(), wanted, *bridge);
      if (!view) return make_error(view.error());
      w.value()->attach_view(std::move(view.value()));
    }
    if (wanted.visible) (void)(wanted.focus ? w.value()->show() : w.value()->show_without_focus());
    windows_[label] = std::move(w.value());
  }
  return {};
}

WindowHandle* WinShell::window(std::string_view label) { return win_window(label); }

WinWindow* WinShell::win_window(std::string_view label) {
  const auto it = windows_.find(label);
  // A closed window is still in the map but counts as unknown here. The pointer stays owned by
  // windows_.
  return it != windows_.end() && it->second->alive() ? it->second.get() : nullptr;
}

void WinShell::exit(int code) {
  // From the UI thread the loop ends at its next turn; from elsewhere through the queue.
  post_to_ui([code] { PostQuitMessage(code); });
}

// May be called from any thread. The task is queued before the message is posted, so the wake-up
// cannot arrive ahead of it.
void WinShell::post_to_ui(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
  }
  PostMessageW(message_window_, kRunPosted, 0, 0);
}

// Drains the queue, so one wake-up can run the tasks of several posts and later ones may find it
// empty. Each task runs with the lock released, so it can call post_to_ui itself without deadlock;
// what it adds runs in this same loop.
void WinShell::run_posted() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (posted_.empty()) return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

int WinShell::run() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // GetMessageW returns 0 for WM_QUIT, whose wParam is the code given to PostQuitMessage, and -1
  // on failure, which becomes exit code 1.
  return got == 0 ? static_cast<int>(msg.wParam) : 1;
}

LRESULT CALLBACK WinShell::procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
  auto* self = reinterpret_cast<WinShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && message == kRunPosted) {
    self->run_posted();
    return 0;
  }
  // wParam holds the hot key's id. Only kId counts, so the trial id that HotKeys::bind registers
  // for a moment sets nothing off.
  if (self && message == WM_HOTKEY && w == HotKeys::kId) {
    if (self->on_hotkey_) self->on_hotkey_();
    return 0;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

}  // namespace zb::windows_platform
