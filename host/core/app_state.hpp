#pragma once
// The host's only shared state: the HTTP client, guarded only while its handle is copied,
// where the bar goes back to when its results panel closes, and the budget of launches.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "bridge/rate_limit.hpp"
#include "ports/http.hpp"

namespace zb {

/// A window's outer top-left corner and size, in logical pixels.
struct WindowPlacement {
  double x;
  double y;
  double width;
  double height;
};

/// Programs started and addresses opened, together: a burst of this many, then this many more a
/// second. A person clicks far slower; a page script in a loop is held to it.
inline constexpr unsigned kLaunchBurst = 4;
inline constexpr unsigned kLaunchesPerSecond = 2;
/// The answer of a launch past the budget; nothing was started.
inline constexpr std::string_view kTooManyLaunches = "trop de lancements à la suite, réessayez dans un instant";

class AppState {
 public:
  explicit AppState(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

  /// The bar's placement before its results panel grew the window; nothing while the panel is
  /// closed. Read and written by user-interface-thread commands only, so it needs no lock.
  std::optional<WindowPlacement> bar_before_results;

  /// Whether the start-up routine has shown the bar once; user-interface thread only.
  bool bar_shown_at_start = false;

  /// Whether one more program may be started or address opened now; callable from any thread.
  bool take_launch() {
    std::lock_guard<std::mutex> lock(mutex_);
    return launches_.take(now_());
  }

  /// The clock of the launch budget (the steady clock unless a test sets another).
  void set_clock(std::function<TokenBucket::Clock::time_point()> now) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = std::move(now);
  }

  /// A copy of the client handle; the request itself then runs without the lock.
  std::shared_ptr<HttpClient> http_client() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<HttpClient> client_;
  TokenBucket launches_{kLaunchBurst, kLaunchesPerSecond};
  std::function<TokenBucket::Clock::time_point()> now_ = [] { return TokenBucket::Clock::now(); };
};

}  // namespace zb
