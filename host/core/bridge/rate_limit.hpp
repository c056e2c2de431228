#pragma once
// Lets a few lines through per time window and counts the rest, so a page that floods the
// bridge cannot flood the log with it.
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

}  // namespace zb
