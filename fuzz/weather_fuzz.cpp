// The weather service's answer and address. Any JSON answer gives the four-field report with
// each field read from its exact path or its fallback. Any city text stays one path segment:
// the address is the base, "/", a segment without "/", "\", "?", "#" or a bare dot name, then
// "?format=j1", and the segment decodes back to the city byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "services/weather.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Walks key, index 0, key... with the shape each step requires; null when any step fails.
const Json* at_path(const Json& root, std::initializer_list<const char*> keys) {
  const Json* v = &root;
  bool want_object = true;
  for (const char* key : keys) {
    if (want_object) {
      if (!v->is_object() || !v->contains(key)) return nullptr;
      v = &(*v)[key];
    } else {
      if (!v->is_array() || v->empty()) return nullptr;
      v = &(*v)[0];
    }
    want_object = !want_object;
  }
  return v;
}

std::string string_at(const Json& root, std::initializer_list<const char*> keys, const char* fallback) {
  const Json* v = at_path(root, keys);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

void check_report(const Json& answer) {
  const Json report = zb::services::extract_weather(answer);
  ZB_FUZZ_CHECK(report.is_object() && report.size() == 4);
  auto it = report.begin();
  for (const char* key : {"temp", "condition", "city", "icon"}) {
    ZB_FUZZ_CHECK(it.key() == key && it->is_string());
    ++it;
  }
  // An empty name stands for the index step between two keys.
  ZB_FUZZ_CHECK(report["temp"] == string_at(answer, {"current_condition", "", "temp_C"}, "--"));
  ZB_FUZZ_CHECK(report["condition"] ==
                string_at(answer, {"current_condition", "", "weatherDesc", "", "value"}, "Clear"));
  ZB_FUZZ_CHECK(report["city"] == string_at(answer, {"nearest_area", "", "areaName", "", "value"}, "--"));
  const std::string code = string_at(answer, {"current_condition", "", "weatherCode"}, "113");
  ZB_FUZZ_CHECK(report["icon"] == std::string(zb::services::weather_icon(code)));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the encoder writes upper-case escapes only
}

bool carried_as_is(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

void check_url(std::string_view base, std::string_view city) {
  const std::string url = zb::services::weather_url(base, city);
  std::string_view root = base;
  while (root.ends_with('/')) root.remove_suffix(1);
  constexpr std::string_view kQuery = "?format=j1";

  ZB_FUZZ_CHECK(url.starts_with(std::string(root) + "/") && url.ends_with(kQuery));
  ZB_FUZZ_CHECK(url.size() >= root.size() + 1 + kQuery.size());
  const std::string_view segment =
      std::string_view(url).substr(root.size() + 1, url.size() - root.size() - 1 - kQuery.size());
  ZB_FUZZ_CHECK(segment != "." && segment != "..");

  std::string decoded;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%') {
      ZB_FUZZ_CHECK(i + 2 < segment.size());
      const int hi = hex_value(segment[i + 1]), lo = hex_value(segment[i + 2]);
      ZB_FUZZ_CHECK(hi >= 0 && lo >= 0);
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      // Among others this refuses "/", "\", "?", "#", blanks and every non-ASCII byte.
      ZB_FUZZ_CHECK(carried_as_is(segment[i]));
      decoded += segment[i];
    }
  }
  ZB_FUZZ_CHECK(decoded == city);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const Json answer = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_discarded()) check_report(answer);

  for (std::string_view base : {"https://wttr.in", "http://127.0.0.1:8080//"}) check_url(base, text);
  return 0;
}
