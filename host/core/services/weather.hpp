#pragma once
// The weather request and what is read from the service's "j1" answer.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zb::services {

inline constexpr std::string_view kNetworkErrorPrefix = "réseau: ";
inline constexpr std::string_view kJsonErrorPrefix = "json: ";
/// A longer city (trimmed) is refused before any request, as a typed search text is: no place
/// name comes near it, and every byte would travel three times escaped.
inline constexpr std::size_t kMaxCityBytes = 200;
inline constexpr std::string_view kCityTooLong = "ville trop longue";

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

// The second source, asked when the first gives no answer: a place search by name, then the
// current weather at the place's coordinates.

/// A place the search answered, its coordinates finite and in range.
struct Place {
  std::string name;
  double latitude;
  double longitude;
};

/// base (a trailing "/" ignored) + "/v1/search?name=" + the city encoded as a query value (every
/// byte but the unreserved characters escaped, so it can add or change no parameter) + "&count=1&language=en&format=json".
std::string geocoding_url(std::string_view base_url, std::string_view city);

/// The first result of a place search; nothing when there is none, or when its coordinates are
/// not numbers within [-90, 90] and [-180, 180].
std::optional<Place> extract_place(const nlohmann::ordered_json& answer);

/// base + "/v1/forecast?latitude=…&longitude=…&current=temperature_2m,weather_code&timezone=auto&forecast_days=1",
/// the coordinates written by the host with four decimals.
std::string forecast_url(std::string_view base_url, const Place& place);

/// The emoji for a WMO weather code of the second source; a thermometer for any other.
std::string_view weather_code_icon(const nlohmann::ordered_json& code);

/// The `WeatherReport` from a forecast answer: the rounded temperature, the weather code as the
/// condition, the place's name (`city` when it has none) and the code's icon. Nothing when the
/// answer has no finite current temperature.
std::optional<nlohmann::ordered_json> extract_forecast(const nlohmann::ordered_json& answer, const Place& place,
                                                       std::string_view city);

}  // namespace zb::services
