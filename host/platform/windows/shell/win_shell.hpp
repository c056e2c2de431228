#pragma once
// The two windows, bar and splash, as plain Win32 windows: frameless, topmost, no taskbar
// button; sizes and places in logical pixels, turned into physical ones with the scale of the
// monitor the window is on. Also the user-interface thread's queue of posted tasks.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config.hpp"
#include "ports/shell.hpp"
#include "windows/shell/page_view.hpp"

namespace zb::windows_platform {

/// Asks for per-monitor scale (v2 where Windows has it): call before the first window.
void use_per_monitor_scale();

/// The scale factor (dots per inch / 96) of a monitor.
double monitor_scale(HMONITOR monitor);

class WinWindow final : public WindowHandle {
 public:
  /// Creates the window hidden, as `wanted` describes it, at its place or centred.
  static Result<std::unique_ptr<WinWindow>> create(const WindowSpec& wanted, std::function<void()> on_destroyed);
  ~WinWindow() override;
  HWND hwnd() const { return hwnd_; }
  bool alive() const { return hwnd_ != nullptr; }
  void attach_view(std::unique_ptr<PageView> view) { view_ = std::move(view); }
  PageView* view() const { return view_.get(); }

  Status show() override;
  Status show_without_focus() override;
  Status hide() override;
  Status set_focus() override;
  Status close() override;
  Result<bool> is_always_on_top() override;
  Status set_always_on_top(bool on) override;
  Status set_resizable(bool on) override;
  Status set_size(double width, double height) override;
  Status set_position(double x, double y) override;
  Result<std::optional<MonitorInfo>> current_monitor() override;
  Result<PhysicalPosition> outer_position() override;
  Result<double> scale_factor() override;
  Status set_edge_reservation(bool on) override;
  Result<LogicalSize> size() override;
  Status set_shape(const std::vector<WindowRect>& parts) override;
  Status set_page_colour(const Colour& colour) override;

 private:
  WinWindow() = default;
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  Status gone() const;
  void place_reservation();
  HWND hwnd_ = nullptr;
  std::unique_ptr<PageView> view_;
  std::function<void()> on_destroyed_;
  LogicalSize asked_{0, 0};
  bool resizable_ = false;
  bool reserving_ = false;
  Colour colour_{0, 0, 0, 1};
  HBRUSH brush_ = nullptr;
};

class WinShell final : public Shell {
 public:
  explicit WinShell(const AppConfiguration& config);
  ~WinShell() override;
  /// Creates "main" hidden and "splash" as the configuration says, each with a view when
  /// `views` is given.
  Status create_windows(PageViews* views, BridgeCore* bridge);
  WindowHandle* window(std::string_view label) override;
  WinWindow* win_window(std::string_view label);
  void exit(int code) override;
  void post_to_ui(std::function<void()> task) override;
  // Desktop composition is always on from Windows 8: a see-through bar is always honoured.
  bool composited() override { return true; }
  /// Runs the message loop until exit() or the last window closes; answers the exit code.
  int run();
  /// The UI thread's hidden window: WM_HOTKEY arrives here.
  HWND message_window() const { return message_window_; }
  void set_on_hotkey(std::function<void()> on_hotkey) { on_hotkey_ = std::move(on_hotkey); }

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  void run_posted();
  const AppConfiguration& config_;
  HWND message_window_ = nullptr;
  std::map<std::string, std::unique_ptr<WinWindow>, std::less<>> windows_;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::function<void()> on_hotkey_;
};

}  // namespace zb::windows_platform
