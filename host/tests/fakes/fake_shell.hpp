/*
 * Holds windows by label in a FakeShell and keeps queued work in QueuedTasks until run_all is
 * called. A window operation that changes state follows one path: log the call text, look for an
 * error under the operation's name, and only then change the stored state, so a failed operation
 * is logged but leaves the state as it was. Operations that read state log and check for failure
 * in the same order. Work given to post_to_ui waits in the shell's own list, which run_all does
 * not touch.
 */
#pragma once
// In-memory shell for the core's tests: windows record what was asked of them, and any
// operation can be made to fail with a chosen text.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/shell.hpp"

namespace zb::fakes {

class FakeWindow : public WindowHandle {
 public:
  // State a real window would hold.
  bool visible = false;
  // Set by set_focus alone; hiding or closing the window does not clear it.
  bool focused = false;
  bool on_top = true;
  bool resizable = false;
  bool closed = false;
  bool reserves_edge = false;
  double width = 0, height = 0, x = 0, y = 0;
  // When empty, current_monitor succeeds with no monitor, which differs from the error set through
  // fail.
  std::optional<MonitorInfo> monitor = MonitorInfo{0, 0, 1920, 1080, 1};
  double scale = 1;

  /// Every operation in call order, e.g. "set_size 1860 64".
  std::vector<std::string> calls;
  /// Operation name -> error text it answers instead of acting.
  std::map<std::string, std::string> fail;

  Status show() override { return act("show", [&] { visible = true; }); }
  Status show_without_focus() override { return act("show_without_focus", [&] { visible = true; }); }
  Status hide() override { return act("hide", [&] { visible = false; }); }
  Status set_focus() override { return act("set_focus", [&] { focused = true; }); }
  Status close() override { return act("close", [&] { closed = true; visible = false; }); }
  Result<bool> is_always_on_top() override {
    calls.push_back("is_always_on_top");
    if (auto f = failure("is_always_on_top")) return Error{*f};
    return on_top;
  }
  Status set_always_on_top(bool on) override {
    // The logged text carries the argument but the failure is looked up under the bare name, so
    // one entry in fail refuses both the true and the false call.
    return act("set_always_on_top " + std::string(on ? "true" : "false"), [&] { on_top = on; }, "set_always_on_top");
  }
  Status set_resizable(bool on) override {
    return act("set_resizable " + std::string(on ? "true" : "false"), [&] { resizable = on; }, "set_resizable");
  }
  Status set_size(double w, double h) override {
    return act("set_size " + num(w) + " " + num(h), [&] { width = w; height = h; }, "set_size");
  }
  Status set_position(double px, double py) override {
    return act("set_position " + num(px) + " " + num(py), [&] { x = px; y = py; }, "set_position");
  }
  Result<std::optional<MonitorInfo>> current_monitor() override {
    calls.push_back("current_monitor");
    if (auto f = failure("current_monitor")) return Error{*f};
    return monitor;
  }
  Result<PhysicalPosition> outer_position() override {
    calls.push_back("outer_position");
    if (auto f = failure("outer_position")) return Error{*f};
    // The stored position is logical and is scaled here; the cast cuts toward zero, so x 10.5 at
    // scale 1.5 gives 15.75 and answers 15.
    return PhysicalPosition{static_cast<int>(x * scale), static_cast<int>(y * scale)};
  }
  Result<double> scale_factor() override {
    calls.push_back("scale_factor");
    if (auto f = failure("scale_factor")) return Error{*f};
    return scale;
  }
  Status set_edge_reservation(bool on) override {
    return act("set_edge_reservation " + std::string(on ? "true" : "false"), [&] { reserves_edge = on; },
               "set_edge_reservation");
  }
  /// The parts shown and taking input; empty: the whole window.
  std::vector<WindowRect> shape;
  Result<LogicalSize> size() override {
    calls.push_back("size");
    if (auto f = failure("size")) return Error{*f};
    return LogicalSize{width, height};
  }
  std::optional<Colour> page_colour;
  Status set_page_colour(const Colour& c) override {
    // The colour is left out of the logged text, so a test reads it from page_colour.
    return act("set_page_colour", [&] { page_colour = c; }, "set_page_colour");
  }
  Status set_shape(const std::vector<WindowRect>& parts) override {
    std::string call = "set_shape";
    for (const WindowRect& r : parts) call += " " + num(r.x) + "," + num(r.y) + "," + num(r.width) + "," + num(r.height);
    return act(call, [&] { shape = parts; }, "set_shape");
  }

  // Strips the six decimals of to_string so call texts stay short: 1860.000000 loses its zeros,
  // then the bare point, and gives 1860, while 0.500000 gives 0.5. The point stops the stripping,
  // so 100 keeps its own zeros.
  static std::string num(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }

 private:
  std::optional<std::string> failure(const std::string& op) const {
    const auto it = fail.find(op);
    if (it == fail.end()) return std::nullopt;
    return it->second;
  }
  // An empty op means the call text is itself the operation's name, as with show. The change is
  // applied before act returns, so the lambdas can capture the caller's parameters by reference.
  template <class F>
  Status act(const std::string& call, F&& apply, const std::string& op = {}) {
    calls.push_back(call);
    if (auto f = failure(op.empty() ? call : op)) return Error{*f};
    apply();
    return {};
  }
};

class FakeShell : public Shell {
 public:
  // The transparent comparator lets window() search by string_view without building a string.
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows;
  std::optional<int> exit_code;
  std::vector<std::function<void()>> posted;
  bool composited_screen = true;

  // Starts as at program launch: the splash is visible and the main window is still hidden.
  FakeShell() {
    windows["main"] = std::make_unique<FakeWindow>();
    windows["splash"] = std::make_unique<FakeWindow>();
    windows["splash"]->visible = true;
  }
  FakeWindow& main() { return *windows.at("main"); }
  FakeWindow& splash() { return *windows.at("splash"); }

  WindowHandle* window(std::string_view label) override {
    const auto it = windows.find(label);
    // A closed window is answered like an unknown label, yet its object stays in the map, so
    // main() and splash() can still inspect it.
    if (it == windows.end() || it->second->closed) return nullptr;
    return it->second.get();
  }
  void exit(int code) override { exit_code = code; }
  void post_to_ui(std::function<void()> task) override { posted.push_back(std::move(task)); }
  bool composited() override { return composited_screen; }
};

/// Queues tasks so a test decides when (and in which order) they run.
class QueuedTasks : public TaskRunner {
 public:
  std::vector<std::function<void()>> async_tasks, serial_tasks, apart_tasks;
  void run_async(std::function<void()> t) override { async_tasks.push_back(std::move(t)); }
  void run_serial(std::function<void()> t) override { serial_tasks.push_back(std::move(t)); }
  void run_apart(std::function<void()> t) override { apart_tasks.push_back(std::move(t)); }
  // Runs the async list, then serial, then apart, whatever order the tasks were queued in across
  // lists. A serial task queued by an async one runs in the same pass, because its list is walked
  // later.
  void run_all() {
    for (auto& t : async_tasks) t();
    for (auto& t : serial_tasks) t();
    for (auto& t : apart_tasks) t();
    async_tasks.clear();
    serial_tasks.clear();
    apart_tasks.clear();
  }
};

}  // namespace zb::fakes
