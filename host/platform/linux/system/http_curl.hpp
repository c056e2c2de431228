#pragma once
// The shared HTTP client on libcurl, and the weather service address taken from the
// environment.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "ports/http.hpp"
#include "ports/services.hpp"
#include "result.hpp"

namespace zb::linux_platform {

/// Redirections followed for one request; one more is an error.
inline constexpr long kMaxRedirects = 3;
/// The error of a request over TLS that the server redirected to plain HTTP.
inline constexpr std::string_view kRedirectToHttpRefused = "redirection de https vers http refusée";

struct HttpClientOptions {
  std::string user_agent = "ZibrelToolbar/1.0.0";
  /// The whole request, head and body, must complete within this time.
  long timeout_ms = 12000;
  /// A larger body is not kept: the answer reports it as unreadable.
  std::size_t max_body_bytes = std::size_t{4} << 20;
  /// Certificate authorities to trust instead of the system's; empty in the program.
  std::string ca_file;
};

/// The client, or curl's reason when it cannot be set up (the program then stops with
/// "http client"). Every request uses its own easy handle, so the client is safe to share.
Result<std::shared_ptr<HttpClient>> make_curl_http_client(const HttpClientOptions& options = {});

/// The weather service address: $ZB_WEATHER_BASE when set and not empty (tests point it at a
/// local server), else the public default.
WeatherSettings weather_settings_from_environment();

/// Where suggestions are asked for: $ZB_SUGGEST_BASE, when set and not empty, stands in for the
/// scheme and host of every provider (tests point it at a local server); else each provider's own.
SuggestSettings suggest_settings_from_environment();

/// The text that replaces a body larger than the client keeps.
std::string body_too_large_text(std::size_t limit);

}  // namespace zb::linux_platform
