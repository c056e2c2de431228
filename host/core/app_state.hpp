#pragma once
// The host's only shared state: the HTTP client, guarded only while its handle is copied, and
// where the bar goes back to when its results panel closes.
#include <memory>
#include <mutex>
#include <optional>

#include "ports/http.hpp"

namespace zb {

/// A window's outer top-left corner and size, in logical pixels.
struct WindowPlacement {
  double x;
  double y;
  double width;
  double height;
};

class AppState {
 public:
  explicit AppState(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

  /// The bar's placement before its results panel grew the window; nothing while the panel is
  /// closed. Read and written by user-interface-thread commands only, so it needs no lock.
  std::optional<WindowPlacement> bar_before_results;

  /// A copy of the client handle; the request itself then runs without the lock.
  std::shared_ptr<HttpClient> http_client() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<HttpClient> client_;
};

}  // namespace zb
