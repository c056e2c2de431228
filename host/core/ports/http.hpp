#pragma once
// The outgoing HTTP client; the curl implementation lives in the platform layer.
#include <cstddef>
#include <optional>
#include <string>

#include "result.hpp"

namespace zb {

/// The final answer of a request whose head arrived.
struct HttpResponse {
  long status = 0;
  std::string body;
  /// Set when the body could not be read whole (too large, connection lost, time-out after
  /// the head); `body` is then incomplete and must not be used. Not set for an answer outside
  /// 200 to 299 whose body the client chose not to read.
  std::optional<std::string> body_error;
};

/// Bounds of one request that are tighter than the client's own; a zero keeps the client's.
struct RequestLimits {
  long timeout_ms = 0;
  std::size_t max_body_bytes = 0;
  /// Redirections may lead only to https addresses, whatever the first address's scheme.
  bool https_redirects_only = false;
  /// False: a redirection is the answer (its 3xx status), and no other address is asked.
  bool follow_redirects = true;
};

/// One client, shared by every request; its methods are safe to call from several threads.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// GET; an error only when no answer head arrived, carrying the client's own text.
  virtual Result<HttpResponse> get(const std::string& url) = 0;
  /// GET within `limits` (a larger limit than the client's own is not honoured).
  virtual Result<HttpResponse> get(const std::string& url, const RequestLimits& limits) = 0;
};

}  // namespace zb
