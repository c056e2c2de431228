#pragma once
// Bounds on how often something may happen: a few log lines per time window (so a page that
// floods the bridge cannot flood the log with it), and a burst of actions refilled at a steady
// pace (so a page cannot start programs or hold the user-interface thread without end).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace zb {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimit(unsigned per_window, Clock::duration window) : per_window_(per_window), window_(window) {}

  /// Nothing when this line is to be dropped; otherwise how many were dropped since the last
  /// line let through. Not thread-safe: the caller serialises.
  std::optional<std::uint64_t> admit(Clock::time_point now) {
    if (!started_ || now - window_start_ >= window_ || now < window_start_) {
      started_ = true;
      window_start_ = now;
      used_ = 0;
    }
    if (used_ >= per_window_) {
      ++dropped_;
      return std::nullopt;
    }
    ++used_;
    const std::uint64_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
  }

 private:
  unsigned per_window_;
  Clock::duration window_;
  bool started_ = false;
  Clock::time_point window_start_{};
  unsigned used_ = 0;
  std::uint64_t dropped_ = 0;
};

/// A burst of `burst` actions, then `per_second` more each second (a fraction: one every so many
/// seconds). Not thread-safe: the caller serialises.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  TokenBucket(unsigned burst, double per_second) : burst_(burst), per_second_(per_second), tokens_(burst) {}

  /// Whether one more action may happen at `now`; a refused one uses nothing up.
  bool take(Clock::time_point now) {
    if (!started_) {
      started_ = true;
      last_ = now;
    }
    // A clock that went back refills nothing, and never takes away what was there.
    if (now > last_) {
      const double seconds = std::chrono::duration<double>(now - last_).count();
      tokens_ = std::min<double>(burst_, tokens_ + seconds * per_second_);
      last_ = now;
    }
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }

 private:
  unsigned burst_;
  double per_second_;
  double tokens_;
  bool started_ = false;
  Clock::time_point last_{};
};

}  // namespace zb
