/*
 * Builds the request addresses for two weather sources and turns their parsed JSON answers into
 * one report shape. For the first source, weather_url makes the request and extract_weather fills
 * whatever the answer lacks with fallbacks. The second takes two requests in order: geocoding_url
 * and extract_place find the coordinates, which forecast_url and extract_forecast then need.
 * Either of these extractions can end with nothing, leaving the caller without a report. No
 * request is sent from here and no state is kept between calls.
 */
#include "services/weather.hpp"

#include <cmath>
#include <cstdio>

#include "services/suggestions.hpp"

namespace zb::services {
namespace {
using Json = nlohmann::ordered_json;

// The characters a URL path segment carries as they are (RFC 3986 "pchar" less the escape
// itself). Everything else is escaped: the blank and other bytes a URL may not hold, the ones
// that would end or split the segment (/ \ ? #), and "%" so the city cannot smuggle in an
// escape of its own.
bool plain_in_segment(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                                    // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case '=':                                                         // sub-delims
    case ':': case '@':
      return true;
    default:
      return false;
  }
}

// Takes the byte unsigned so that both halves index kHex within 0 to 15: the UTF-8 bytes C3 A9
// come out as "%C3%A9".
void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Lookups that give "absent" for anything of another shape, so every path has a fallback.
const Json* member(const Json* v, const char* key) {
  // Null in gives null out, so nested lookups chain without a test at each step. The pointer
  // returned refers into the answer and is valid only while that lives.
  if (!v || !v->is_object()) return nullptr;
  const auto it = v->find(key);
  return it == v->end() ? nullptr : &*it;
}
const Json* first(const Json* v) {
  if (!v || !v->is_array() || v->empty()) return nullptr;
  return &(*v)[0];
}
std::string string_or(const Json* v, std::string_view fallback) {
  if (v && v->is_string()) return v->get<std::string>();
  return std::string(fallback);
}
}  // namespace

std::string encode_path_segment(std::string_view city) {
  std::string out;
  // A whole segment of dots would be taken as "this" or "parent" directory and dropped.
  if (city == "." || city == "..") {
    for (std::size_t i = 0; i < city.size(); ++i) out += "%2E";
    return out;
  }
  for (const char ch : city) {
    const auto c = static_cast<unsigned char>(ch);
    if (plain_in_segment(c))
      out += ch;
    else
      append_escape(out, c);
  }
  return out;
}

std::string weather_url(std::string_view base_url, std::string_view city) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  std::string url(base_url);
  url += '/';
  url += encode_path_segment(city);
  url += "?format=j1";
  return url;
}

std::string_view weather_icon(std::string_view code) {
  // U+FE0F asks for the colour emoji form of a character that may also be drawn as plain text;
  // U+26C5 is an emoji by default and goes without.
  if (code == "113") return "\u2600\uFE0F";
  if (code == "116" || code == "119" || code == "122") return "\u26C5";
  if (code == "143" || code == "248" || code == "260") return "\U0001F32B\uFE0F";
  return "\U0001F326\uFE0F";
}

Json extract_weather(const Json& answer) {
  const Json* current = first(member(&answer, "current_condition"));
  const Json* area = first(member(&answer, "nearest_area"));

  // The code must be a JSON string: a numeric 116 also falls back to "113", whose sun agrees with
  // the "Clear" fallback below. An empty object thus reads "--", "Clear", "--" and a sun.
  const std::string code = string_or(member(current, "weatherCode"), "113");
  Json report = Json::object();
  report["temp"] = string_or(member(current, "temp_C"), "--");
  report["condition"] = string_or(member(first(member(current, "weatherDesc")), "value"), "Clear");
  report["city"] = string_or(member(first(member(area, "areaName")), "value"), "--");
  report["icon"] = std::string(weather_icon(code));
  return report;
}

namespace {

std::string without_trailing_slash(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url);
}

// Both limits are inclusive. The finite test is needed because NaN compares false with either
// limit and would pass.
std::optional<double> number_in(const Json* v, double limit) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d) || d < -limit || d > limit) return std::nullopt;
  return d;
}

}  // namespace

std::string geocoding_url(std::string_view base_url, std::string_view city) {
  // The query encoding is used here, not encode_path_segment, which leaves "&" and "=" bare:
  // "a&count=9" would then add a parameter.
  return without_trailing_slash(base_url) + "/v1/search?name=" + encode_query_value(city) +
         "&count=1&language=en&format=json";
}

std::optional<Place> extract_place(const Json& answer) {
  const Json* place = first(member(&answer, "results"));
  const std::optional<double> latitude = number_in(member(place, "latitude"), 90);
  const std::optional<double> longitude = number_in(member(place, "longitude"), 180);
  if (!latitude || !longitude) return std::nullopt;
  // A missing name does not reject the place; it stays empty and extract_forecast puts the typed
  // city in its stead.
  return Place{string_or(member(place, "name"), ""), *latitude, *longitude};
}

std::string forecast_url(std::string_view base_url, const Place& place) {
  // With coordinates in the ranges extract_place accepts, the longest text is 37 characters,
  // "latitude=-90.0000&longitude=-180.0000", so it fits uncut.
  char coordinates[64];
  std::snprintf(coordinates, sizeof coordinates, "latitude=%.4f&longitude=%.4f", place.latitude, place.longitude);
  return without_trailing_slash(base_url) + "/v1/forecast?" + coordinates +
         "&current=temperature_2m,weather_code&timezone=auto&forecast_days=1";
}

std::string_view weather_code_icon(const Json& code) {
  // -1 marks a code that is not a number; it fails the range test and gets the thermometer.
  const double d = code.is_number() ? code.get<double>() : -1;
  // The range is checked before the cast to int, which is undefined for values int cannot hold. A
  // fraction such as 2.5 is refused rather than cut to 2.
  if (!(d >= 0 && d <= 1000) || d != std::floor(d)) return "\U0001F321\uFE0F";
  switch (static_cast<int>(d)) {
    case 0: return "\u2600\uFE0F";
    case 1: return "\U0001F324\uFE0F";
    case 2: return "\u26C5";
    case 3: return "\u2601\uFE0F";
    case 45: case 48: return "\U0001F32B\uFE0F";
    case 51: case 53: case 80: return "\U0001F326\uFE0F";
    case 55: case 56: case 57: case 61: case 63: case 65: case 66: case 67: case 81: return "\U0001F327\uFE0F";
    case 71: case 73: case 85: return "\U0001F328\uFE0F";
    case 75: case 77: case 86: return "\u2744\uFE0F";
    case 82: case 95: case 96: case 99: return "\u26C8\uFE0F";
    default: return "\U0001F321\uFE0F";
  }
}

std::optional<Json> extract_forecast(const Json& answer, const Place& place, std::string_view city) {
  const Json* current = member(&answer, "current");
  // The limit of 1000 also keeps the conversion to an integer below well in range.
  const std::optional<double> temp = number_in(member(current, "temperature_2m"), 1000);
  if (!temp) return std::nullopt;
  const Json* code = member(current, "weather_code");
  // Halves go towards plus infinity, and "-0" reads as "0".
  const long long rounded = static_cast<long long>(std::floor(*temp + 0.5));
  Json report = Json::object();
  // 2.5 gives "3", -2.5 gives "-2" and -0.4 gives "0".
  report["temp"] = std::to_string(rounded == 0 ? 0 : rounded);
  // The condition is the code's own JSON text, "61" for 61, not a description as from the first
  // source; it is empty without a numeric code.
  report["condition"] = code && code->is_number() ? code->dump() : std::string();
  report["city"] = place.name.empty() ? std::string(city) : place.name;
  report["icon"] = std::string(weather_code_icon(code ? *code : Json()));
  return report;
}

}  // namespace zb::services
