#include "services/weather.hpp"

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

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Lookups that give "absent" for anything of another shape, so every path has a fallback.
const Json* member(const Json* v, const char* key) {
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
  if (code == "113") return "\u2600\uFE0F";
  if (code == "116" || code == "119" || code == "122") return "\u26C5";
  if (code == "143" || code == "248" || code == "260") return "\U0001F32B\uFE0F";
  return "\U0001F326\uFE0F";
}

Json extract_weather(const Json& answer) {
  const Json* current = first(member(&answer, "current_condition"));
  const Json* area = first(member(&answer, "nearest_area"));

  const std::string code = string_or(member(current, "weatherCode"), "113");
  Json report = Json::object();
  report["temp"] = string_or(member(current, "temp_C"), "--");
  report["condition"] = string_or(member(first(member(current, "weatherDesc")), "value"), "Clear");
  report["city"] = string_or(member(first(member(area, "areaName")), "value"), "--");
  report["icon"] = std::string(weather_icon(code));
  return report;
}

}  // namespace zb::services
