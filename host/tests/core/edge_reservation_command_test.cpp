// "set_edge_reservation" through the real command table and dispatcher, on a fake shell.
#include <gtest/gtest.h>

#include <memory>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"

namespace zb {
namespace {

struct Harness {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  Services services;
  std::unique_ptr<Dispatcher> dispatcher;
  fakes::FakeWindow* bar = nullptr;

  Harness() {
    auto w = std::make_unique<fakes::FakeWindow>();
    bar = w.get();
    shell.windows["main"] = std::move(w);
    dispatcher = std::make_unique<Dispatcher>(all_commands(), shell, state, services, tasks);
  }
  Answer call(const Json& args, const char* label = "main") {
    std::optional<Answer> out;
    dispatcher->dispatch("set_edge_reservation", args, label, [&](Answer a) { out = std::move(a); });
    tasks.run_all();
    return out.value_or(make_error("no answer"));
  }
};

TEST(SetEdgeReservation, TurnsTheCallingWindowsReservationOnAndOff) {
  Harness h;
  ASSERT_TRUE(h.call({{"enabled", true}}).ok());
  EXPECT_TRUE(h.bar->reserves_edge);
  ASSERT_TRUE(h.call({{"enabled", false}}).ok());
  EXPECT_FALSE(h.bar->reserves_edge);
  EXPECT_EQ(h.bar->calls, (std::vector<std::string>{"set_edge_reservation true", "set_edge_reservation false"}));
}

TEST(SetEdgeReservation, BadArgumentsAndMissingWindowsChangeNothing) {
  struct Case {
    const char* name;
    Json args;
    const char* label;
    const char* error;
  };
  const Case cases[] = {
      {"text instead of a flag", {{"enabled", "yes"}}, "main", "invalid args `enabled` for command `set_edge_reservation`"},
      {"missing flag", Json::object(), "main", "invalid args `enabled` for command `set_edge_reservation`"},
      {"window gone", {{"enabled", true}}, "nowhere", "fenêtre introuvable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const Answer a = h.call(c.args, c.label);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().rfind(c.error, 0), 0u) << a.error();
    EXPECT_FALSE(h.bar->reserves_edge);
    EXPECT_TRUE(h.bar->calls.empty());
  }
}

TEST(SetEdgeReservation, TheWindowsRefusalIsAnswered) {
  Harness h;
  h.bar->fail["set_edge_reservation"] = "propriété refusée";
  const Answer a = h.call({{"enabled", true}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "propriété refusée");
}

}  // namespace
}  // namespace zb
