#pragma once
// The real command table and dispatcher over a fake shell holding the bar's window: a test calls
// a window command as the page in a given window would.
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"

namespace zb::fakes {

struct WindowHarness {
  FakeShell shell;
  QueuedTasks tasks;
  AppState state{nullptr};
  Services services;
  std::unique_ptr<Dispatcher> dispatcher;
  FakeWindow* bar = nullptr;

  WindowHarness() {
    auto w = std::make_unique<FakeWindow>();
    bar = w.get();
    shell.windows["main"] = std::move(w);
    dispatcher = std::make_unique<Dispatcher>(all_commands(), shell, state, services, tasks);
  }

  /// Runs the command to its answer; `label` is the calling window.
  Answer call(std::string_view name, const Json& args, const char* label = "main") {
    std::optional<Answer> out;
    dispatcher->dispatch(name, args, label, [&](Answer a) { out = std::move(a); });
    tasks.run_all();
    return out.value_or(make_error("no answer"));
  }
};

}  // namespace zb::fakes
