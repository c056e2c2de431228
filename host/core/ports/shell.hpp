#pragma once
// What the core needs of the windowing shell. The GTK shell implements it; tests use a fake.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace zb {

/// A monitor's full bounds in physical pixels and its scale factor.
struct MonitorInfo {
  double x;
  double y;
  double width;
  double height;
  double scale_factor;
};

struct PhysicalPosition {
  int x;
  int y;
};

/// A window's size in logical pixels.
struct LogicalSize {
  double width;
  double height;
};

/// A part of a window in logical pixels from its top-left corner.
struct WindowRect {
  double x;
  double y;
  double width;
  double height;
};

/// A colour, each part from 0 to 1; alpha 0 is the clear of a transparent window.
struct Colour {
  double red;
  double green;
  double blue;
  double alpha;
  bool operator==(const Colour&) const = default;
};

/// Operations on one window; every failure comes back as the shell's own text.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual Status show() = 0;
  /// Maps a hidden window without giving it the keyboard: whatever window has it keeps it.
  /// Nothing changes for a window already shown.
  virtual Status show_without_focus() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Status close() = 0;
  virtual Result<bool> is_always_on_top() = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_resizable(bool on) = 0;
  /// Size and position are logical pixels; the position is the outer top-left corner.
  virtual Status set_size(double width, double height) = 0;
  virtual Status set_position(double x, double y) = 0;
  /// Nothing when the shell reports no current monitor.
  virtual Result<std::optional<MonitorInfo>> current_monitor() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<double> scale_factor() = 0;
  /// Whether the window keeps the screen edge it is docked at for itself (see
  /// window/edge_reservation.hpp); the shell follows the window's moves from then on.
  virtual Status set_edge_reservation(bool on) = 0;
  /// The size last asked of the window.
  virtual Result<LogicalSize> size() = 0;
  /// Only these parts of the window are shown and take pointer input; the rest shows and
  /// passes input to what lies below. Empty: the whole window again.
  virtual Status set_shape(const std::vector<WindowRect>& parts) = 0;
  /// What the window shows where its page has not painted yet (the first frame after it is
  /// shown, the new area after a resize).
  virtual Status set_page_colour(const Colour& colour) = 0;
};

/// The shell: windows by label, the end of the program, and the user-interface thread.
class Shell {
 public:
  virtual ~Shell() = default;
  /// The window with this label, or nullptr once it is gone. Call on the user-interface thread.
  virtual WindowHandle* window(std::string_view label) = 0;
  /// Leaves the event loop; the process then ends with `code`.
  virtual void exit(int code) = 0;
  /// Runs `task` on the user-interface thread; safe to call from any thread.
  virtual void post_to_ui(std::function<void()> task) = 0;
  /// Whether a compositing manager runs on the screen now: without one a see-through window
  /// shows black where its page leaves it clear. Call on the user-interface thread.
  virtual bool composited() = 0;
};

/// Where command bodies that must not hold the user-interface thread run.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  /// Runs on a pool; tasks may overlap.
  virtual void run_async(std::function<void()> task) = 0;
  /// Runs on one worker, one task at a time, in the order given.
  virtual void run_serial(std::function<void()> task) = 0;
  /// Runs on a worker of its own, one task at a time, in the order given: never behind the
  /// pool's tasks (which wait for the network) nor the serial worker's.
  virtual void run_apart(std::function<void()> task) = 0;
};

}  // namespace zb
