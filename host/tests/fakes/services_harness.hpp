#pragma once
// The real command table and dispatcher over fake services: a test calls a command as a page
// would and sees its answer once every queued task has run.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_services.hpp"
#include "fakes/fake_shell.hpp"

namespace zb::fakes {

struct ServicesHarness {
  FakeShell shell;
  QueuedTasks tasks;
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  AppState state{http};
  FakeLauncher launcher;
  FakeOpener opener;
  FakeIcons icons;
  FakeStats stats;
  FakeAutostart autostart;
  Services services;
  std::unique_ptr<Dispatcher> dispatcher;

  ServicesHarness() {
    services.launcher = &launcher;
    services.opener = &opener;
    services.icons = &icons;
    services.stats = &stats;
    services.autostart = &autostart;
    services.weather.base_url = "http://weather.test";
    dispatcher = std::make_unique<Dispatcher>(all_commands(), shell, state, services, tasks);
  }

  /// Runs the command to its answer, whatever thread its mode asks for.
  Answer call(std::string_view name, const Json& args = Json::object()) {
    std::optional<Answer> answer;
    const bool handled = dispatcher->dispatch(name, args, "main", [&](Answer a) { answer = std::move(a); });
    EXPECT_TRUE(handled) << name;
    tasks.run_all();
    if (!answer) return make_error("no answer");
    return std::move(*answer);
  }
};

}  // namespace zb::fakes
