#pragma once
// The shared HTTP client on WinHTTP, the system's own stack: its certificate checks, its
// trusted roots, its proxy settings.
#include <cstddef>
#include <memory>
#include <string>

#include "ports/http.hpp"
#include "ports/services.hpp"
#include "result.hpp"

namespace zb::windows_platform {

struct HttpClientOptions {
  std::string user_agent = "ZibrelToolbar/1.0.0";
  /// The whole request, head and body, within this time.
  long timeout_ms = 12000;
  std::size_t max_body_bytes = std::size_t{4} << 20;
};

/// Redirections followed for one request; one more is an error.
inline constexpr int kMaxRedirects = 3;

Result<std::shared_ptr<HttpClient>> make_winhttp_client(const HttpClientOptions& options = {});

/// $ZB_WEATHER_BASE / $ZB_SUGGEST_BASE when set and not empty, else the public defaults.
WeatherSettings weather_settings_from_environment();
SuggestSettings suggest_settings_from_environment();

}  // namespace zb::windows_platform
