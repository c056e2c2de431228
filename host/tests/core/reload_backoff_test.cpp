/*
 * Walks a single backoff through a series of page deaths at made-up times and checks the wait
 * before each reload, every step building on the ones before.
 */
#include "web/reload_backoff.hpp"

#include <gtest/gtest.h>

namespace zb::web {
namespace {

using std::chrono::milliseconds;

TEST(ReloadBackoff, GrowsWhileThePageKeepsDyingAndStartsOverOnceItStayedUp) {
  struct Step {
    const char* behaviour;
    long long died_at_ms;  // since the first death
    long long delay_ms;
  };
  // A death time adds the last death, its delay and the time the page stayed up. 3300 + 4000 +
  // 29000 means 29 seconds up, so the delay still doubles; 152340 + 60000 + 30000 means 30, and it
  // starts over.
  const Step steps[] = {
      {"first_death_reloads_at_once", 0, 0},
      {"dies_again_soon_after", 100, 1000},
      {"doubles", 1200, 2000},
      {"doubles_again", 3300, 4000},
      {"dying_before_the_calm_period_still_doubles", 3300 + 4000 + 29000, 8000},
      {"and_again", 36300 + 8000 + 10, 16000},
      {"up_to", 44310 + 16000 + 10, 32000},
      {"the_cap", 60320 + 32000 + 10, 60000},
      {"stays_at_the_cap", 92330 + 60000 + 10, 60000},
      {"up_for_the_calm_period_after_its_reload_starts_over", 152340 + 60000 + 30000, 0},
      {"then_grows_again", 242340 + 50, 1000},
  };
  ReloadBackoff backoff;
  const ReloadBackoff::Clock::time_point start{};
  for (const Step& s : steps)
    EXPECT_EQ(backoff.next_delay(start + milliseconds(s.died_at_ms)), milliseconds(s.delay_ms)) << s.behaviour;
}

}  // namespace
}  // namespace zb::web
