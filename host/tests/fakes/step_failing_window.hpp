#pragma once
// A fake window that fails one exact call, e.g. "set_resizable false", so each step of a
// sequence that repeats an operation with other arguments can be failed on its own.
#include <string>

#include "fakes/fake_shell.hpp"

namespace zb::fakes {

class StepFailingWindow : public FakeWindow {
 public:
  /// The call text (as recorded in `calls`) that fails; empty: none.
  std::string failing_call;

  static std::string failure_text(const std::string& call) { return "échec de " + call; }

  Status set_resizable(bool on) override {
    const std::string call = std::string("set_resizable ") + (on ? "true" : "false");
    if (call == failing_call) return refuse(call);
    return FakeWindow::set_resizable(on);
  }
  Status set_size(double w, double h) override {
    const std::string call = "set_size " + num(w) + " " + num(h);
    if (call == failing_call) return refuse(call);
    return FakeWindow::set_size(w, h);
  }
  Status set_position(double px, double py) override {
    const std::string call = "set_position " + num(px) + " " + num(py);
    if (call == failing_call) return refuse(call);
    return FakeWindow::set_position(px, py);
  }

 private:
  Status refuse(const std::string& call) {
    calls.push_back(call);
    return Error{failure_text(call)};
  }
};

}  // namespace zb::fakes
