#pragma once
// The weather request and what is read from the service's "j1" answer.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zb::services {

inline constexpr std::string_view kNetworkErrorPrefix = "réseau: ";
inline constexpr std::string_view kJsonErrorPrefix = "json: ";

/// The city as one path segment: every byte but letters, digits and "-._~!$&'()*+,;=:@" is
/// percent-encoded (blank as "%20", non-ASCII as its UTF-8 bytes, and "/", "\\", "?", "#",
/// "%"), as are the dots of a "." or ".." segment, so the city can change neither the
/// request's path nor its query.
std::string encode_path_segment(std::string_view city);

/// base (scheme and host, a trailing "/" ignored) + "/" + encoded city + "?format=j1".
std::string weather_url(std::string_view base_url, std::string_view city);

/// The emoji for a weather code: "113" sun, "116"/"119"/"122" cloud and sun, "143"/"248"/"260"
/// fog, anything else (other lengths included) rain and sun.
std::string_view weather_icon(std::string_view code);

/// The `WeatherReport` object "temp", "condition", "city", "icon" read from any JSON answer:
/// each field missing, of another type, or under a path of other shapes takes its fallback.
nlohmann::ordered_json extract_weather(const nlohmann::ordered_json& answer);

}  // namespace zb::services
