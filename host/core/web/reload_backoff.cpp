/*
 * Works out a reload delay from the previous delay and the planned time of the last reload.
 */
#include "web/reload_backoff.hpp"

#include <algorithm>

namespace zb::web {

ReloadBackoff::Clock::duration ReloadBackoff::next_delay(Clock::time_point now) {
  const bool calm = !last_reload_ || now - *last_reload_ >= kCalmPeriod;
  if (calm)
    delay_ = Clock::duration::zero();
  else if (delay_ == Clock::duration::zero())
    delay_ = kFirstRepeatDelay;
  else
    delay_ = std::min<Clock::duration>(delay_ * 2, kMaxReloadDelay);
  // Calm time counts from the planned reload, so the wait is excluded.
  last_reload_ = now + delay_;
  return delay_;
}

}  // namespace zb::web
