// Start at log-in, the system error form, where the slow commands run, and the answers of
// commands whose service was not wired.
#include <gtest/gtest.h>

#include "fakes/services_harness.hpp"
#include "services/system_error.hpp"

namespace zb {
namespace {

// Checks how system errors are worded, how the log-in start commands reach their service, where
// slow commands run and what is answered when a service isn't wired. The command tests go through
// the harness, whose fakes record the calls they receive, so both the answer and the trace left
// behind can be compared. The harness holds queued tasks until they are run, which lets a test
// look at the state between dispatch and execution.
TEST(SystemErrorText, MessageThenCode) {
  EXPECT_EQ(services::system_error_text("No such file or directory", 2), "No such file or directory (os error 2)");
  EXPECT_EQ(services::system_error_text("Accès refusé.", 5), "Accès refusé. (os error 5)");
}

TEST(Autostart, OnTwiceThenOff) {
  fakes::ServicesHarness h;
  EXPECT_TRUE(h.call("set_autostart", {{"enabled", true}}).ok());
  EXPECT_TRUE(h.call("set_autostart", {{"enabled", true}}).ok());
  Answer a = h.call("get_autostart");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value(), true);

  EXPECT_TRUE(h.call("set_autostart", {{"enabled", false}}).ok());
  a = h.call("get_autostart");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value(), false);
  // The second "enable" is passed on although the first succeeded, and setting the flag never asks
  // for the current state first.
  EXPECT_EQ(h.autostart.calls,
            (std::vector<std::string>{"enable", "enable", "is_enabled", "disable", "is_enabled"}));
}

TEST(Autostart, FailuresPassTheirTextOn) {
  fakes::ServicesHarness h;
  h.autostart.fail["disable"] = "No such file or directory (os error 2)";
  h.autostart.fail["enable"] = "Read-only file system (os error 30)";
  h.autostart.fail["is_enabled"] = "Permission denied (os error 13)";
  EXPECT_EQ(h.call("set_autostart", {{"enabled", false}}).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(h.call("set_autostart", {{"enabled", true}}).error(), "Read-only file system (os error 30)");
  EXPECT_EQ(h.call("get_autostart").error(), "Permission denied (os error 13)");
}

TEST(Autostart, ANonFlagNeverReachesTheService) {
  fakes::ServicesHarness h;
  // The flag is judged by its JSON type: neither 1 nor the text "true" is converted.
  EXPECT_FALSE(h.call("set_autostart", {{"enabled", 1}}).ok());
  EXPECT_FALSE(h.call("set_autostart", {{"enabled", "true"}}).ok());
  EXPECT_TRUE(h.autostart.calls.empty());
}

TEST(SlowCommands, RunOffTheDispatchingThreadInOneOrderedQueue) {
  fakes::ServicesHarness h;
  h.icons.icons["calc.exe"] = "png";
  std::vector<std::string> order;
  h.dispatcher->dispatch("get_system_stats", nullptr, "main", [&](Answer) { order.push_back("stats"); });
  h.dispatcher->dispatch("app_icon", {{"appName", "calc.exe"}}, "main", [&](Answer) { order.push_back("icon"); });
  h.dispatcher->dispatch("get_weather", {{"city", "x"}}, "main", [&](Answer) { order.push_back("weather"); });
  EXPECT_TRUE(order.empty()) << "none may run inside the dispatcher";
  EXPECT_TRUE(h.stats.calls.empty());
  // Statistics and icon share the serial queue; the weather request goes to the separate async
  // tasks and so has no place in their order.
  EXPECT_EQ(h.tasks.serial_tasks.size(), 2u);
  EXPECT_EQ(h.tasks.async_tasks.size(), 1u);
  // Only the serial tasks are run here, which is why "weather" is absent from the expected order.
  for (auto& t : h.tasks.serial_tasks) t();
  EXPECT_EQ(order, (std::vector<std::string>{"stats", "icon"}));
}

TEST(MissingServices, EachCommandAnswersAnErrorInsteadOfCrashing) {
  fakes::ServicesHarness h;
  // Unsets all services at once. The arguments below are well formed, so what each call trips over
  // is the missing service.
  h.services = Services{};
  const std::pair<const char*, Json> calls[] = {
      {"open_app", {{"appName", "calc.exe"}}},
      {"open_url", {{"url", "https://example.com"}}},
      {"app_icon", {{"appName", "calc.exe"}}},
      {"get_system_stats", nullptr},
      {"set_autostart", {{"enabled", true}}},
      {"get_autostart", nullptr},
      {"search_apps", {{"query", "calc"}}},
      {"launch_app", {{"id", "org.example.Calc.desktop"}}},
  };
  for (const auto& [name, args] : calls) {
    const Answer a = h.call(name, args);
    ASSERT_FALSE(a.ok()) << name;
    EXPECT_NE(a.error().find("indisponible"), std::string::npos) << name << ": " << a.error();
  }
}

}  // namespace
}  // namespace zb
