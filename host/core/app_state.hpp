#pragma once
// The host's only shared state: the HTTP client, guarded only while its handle is copied,
// where the bar goes back to when its results panel closes, and the budget of launches.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
/// Session actions (locking, suspending, the questions before the session ends): two at once,
/// then one every five seconds, so a page cannot lock the screen or raise questions in a loop.
inline constexpr unsigned kSessionActionBurst = 2;
inline constexpr double kSessionActionsPerSecond = 0.2;
/// The answer of a session action past its budget; nothing was asked of the session.
inline constexpr std::string_view kTooManySessionActions = "trop d'actions de session à la suite, réessayez dans un instant";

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

  /// Whether one more session action may be carried out now; callable from any thread.
  bool take_session_action() {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_actions_.take(now_());
  }

  /// Replaces the paths the latest file search answered (with the path typed for it, if any):
  /// the only ones a file may be opened or shown at. Callable from any thread.
  void set_found_paths(std::vector<std::string> paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    found_paths_ = std::move(paths);
  }

  /// Whether the latest file search answered `path`, exactly; callable from any thread.
  bool was_found(std::string_view path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& p : found_paths_)
      if (p == path) return true;
    return false;
  }

  /// The clock of the launch and session-action budgets (the steady clock unless a test sets
  /// another).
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
  TokenBucket session_actions_{kSessionActionBurst, kSessionActionsPerSecond};
  std::vector<std::string> found_paths_;
  std::function<TokenBucket::Clock::time_point()> now_ = [] { return TokenBucket::Clock::now(); };
};

}  // namespace zb
