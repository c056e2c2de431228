// Starting programs and opening addresses share one budget: a burst, then a steady pace; past
// it the page gets a clear refusal and nothing reaches the system.
#include <gtest/gtest.h>

#include <chrono>

#include "bridge/rate_limit.hpp"
#include "fakes/fake_apps.hpp"
#include "fakes/services_harness.hpp"

namespace zb {
namespace {

using std::chrono::milliseconds;
using Clock = TokenBucket::Clock;

TEST(TokenBucket, BurstThenSteadyPaceAndAClockThatGoesBackGivesNothing) {
  struct Step {
    const char* what;
    // Measured from the start t0, not from the step before.
    int at_ms;
    bool admitted;
  };
  // A burst of 3, one more per second (here: 2 a second, so one each 500 ms).
  const Step steps[] = {
      {"first of the burst", 0, true},
      {"second of the burst", 0, true},
      {"third of the burst", 0, true},
      {"past the burst", 0, false},
      {"a refusal uses nothing up, but time has not passed", 10, false},
      {"half a second refills one", 500, true},
      {"and only one", 510, false},
      {"the clock goes back: no refill", 100, false},
      {"a long pause refills the burst, no more", 60000, true},
      {"second after the pause", 60000, true},
      {"third after the pause", 60000, true},
      {"fourth after the pause is refused", 60000, false},
  };
  TokenBucket bucket(3, 2);
  const Clock::time_point t0{};
  for (const Step& s : steps) EXPECT_EQ(bucket.take(t0 + milliseconds(s.at_ms)), s.admitted) << s.what;
}

// Time stands still unless a test moves now, so nothing refills by accident. The clock captures
// this, so the harness must not be copied or moved once built.
struct LaunchHarness : fakes::ServicesHarness {
  fakes::FakeInstalledApps apps;
  Clock::time_point now{};
  LaunchHarness() {
    services.apps = &apps;
    apps.apps.push_back(InstalledApp{"org.example.Calc.desktop", "Calc", ""});
    state.set_clock([this] { return now; });
  }
  // Adds up the three ways out to the system, so a command that slipped past the shared budget by
  // another route would show in the sum.
  std::size_t started() const { return launcher.launched.size() + opener.opened.size() + apps.launched.size(); }
};

TEST(LaunchBudget, OpenAppLaunchAppAndOpenUrlShareOneBurstThenAreRefused) {
  LaunchHarness h;
  const std::pair<const char*, Json> calls[] = {
      {"open_app", {{"appName", "calc.exe"}}},
      {"launch_app", {{"id", "org.example.Calc.desktop"}}},
      {"open_url", {{"url", "https://example.com/"}}},
      {"open_app", {{"appName", "org.example.Calc.desktop"}}},
  };
  // Keeps the table as long as the burst: the first pass then spends it exactly, and the second
  // must be refused from its first call.
  static_assert(std::size(calls) == kLaunchBurst);
  for (const auto& [name, args] : calls) EXPECT_TRUE(h.call(name, args).ok()) << name;
  ASSERT_EQ(h.started(), kLaunchBurst);
  for (const auto& [name, args] : calls) {
    const Answer a = h.call(name, args);
    ASSERT_FALSE(a.ok()) << name;
    EXPECT_EQ(a.error(), kTooManyLaunches) << name;
  }
  EXPECT_EQ(h.started(), kLaunchBurst) << "nothing past the burst reached the system";

  // The pace: one more each 1/kLaunchesPerSecond seconds.
  h.now += milliseconds(1000 / kLaunchesPerSecond);
  EXPECT_TRUE(h.call("open_url", {{"url", "https://example.com/"}}).ok());
  EXPECT_EQ(h.call("open_url", {{"url", "https://example.com/"}}).error(), kTooManyLaunches);
  EXPECT_EQ(h.started(), kLaunchBurst + 1);
}

// The clock stands still through 60 refused calls. If each took from the budget, the valid call at
// the end would be refused, so arguments have to be checked before the budget is touched.
TEST(LaunchBudget, RefusedArgumentsDoNotSpendIt) {
  LaunchHarness h;
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(h.call("open_app", {{"appName", "xterm"}}).ok());
    EXPECT_FALSE(h.call("open_url", {{"url", "file:///etc/passwd"}}).ok());
    EXPECT_FALSE(h.call("launch_app", {{"id", "../x.desktop"}}).ok());
  }
  EXPECT_TRUE(h.call("open_app", {{"appName", "calc.exe"}}).ok()) << "a person's click after a page's refused calls";
}

}  // namespace
}  // namespace zb
