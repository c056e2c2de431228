#pragma once
// When to load a page again after its web process died: at once the first time, then after a
// delay that doubles with each death soon after the last reload, so a page that kills its
// process at every load costs little instead of a tight loop of restarts.
#include <chrono>
#include <optional>

namespace zb::web {

inline constexpr std::chrono::milliseconds kFirstRepeatDelay{1000};
inline constexpr std::chrono::milliseconds kMaxReloadDelay{60000};
/// A page that stayed up this long after its reload starts again from an immediate reload.
inline constexpr std::chrono::milliseconds kCalmPeriod{30000};

class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  /// Called at each death of the page's web process; answers how long to wait before reloading.
  Clock::duration next_delay(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_reload_;
  Clock::duration delay_{0};
};

}  // namespace zb::web
