#pragma once
// The outgoing HTTP client; the curl implementation lives in the platform layer.
#include <string>

#include "result.hpp"

namespace zb {

struct HttpResponse {
  long status;
  std::string body;
};

/// One client, shared by every request; its methods are safe to call from several threads.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// GET; an error only when no answer head arrived, carrying the client's own text.
  virtual Result<HttpResponse> get(const std::string& url) = 0;
};

}  // namespace zb
