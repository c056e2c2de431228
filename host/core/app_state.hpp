#pragma once
// The host's only shared state: the HTTP client, guarded only while its handle is copied.
#include <memory>
#include <mutex>

#include "ports/http.hpp"

namespace zb {

class AppState {
 public:
  explicit AppState(std::shared_ptr<HttpClient> client) : client_(std::move(client)) {}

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
