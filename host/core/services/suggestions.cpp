#include "services/suggestions.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "services/weather.hpp"
#include "text/text.hpp"

namespace zb::services {
namespace {
using Json = nlohmann::ordered_json;

// The typed text always goes last, as the value of the final parameter, so it can add no
// parameter of its own once encoded.
constexpr SuggestProvider kProviders[] = {
    {"google", "https://suggestqueries.google.com", "/complete/search?client=firefox&q=", SuggestForm::OpenSearch},
    {"bing", "https://api.bing.com", "/osjson.aspx?query=", SuggestForm::OpenSearch},
    {"duckduckgo", "https://duckduckgo.com", "/ac/?q=", SuggestForm::PhraseList},
    {"youtube", "https://suggestqueries.google.com", "/complete/search?client=youtube&ds=yt&q=", SuggestForm::ScriptCall},
    {"amazon", "https://completion.amazon.com", "/api/2017/suggestions?mid=ATVPDKIKX0DER&alias=aps&prefix=",
     SuggestForm::ValueObjects},
};

bool unreserved(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// C0, DEL and C1 (U+0080 to U+009F, written C2 80 to C2 9F): a row of the panel shows one line
// of plain text.
bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// The length in bytes of an invisible or direction-control character at the start of `s`, or 0:
// the soft hyphen, the Arabic letter mark, the Mongolian vowel separator, the zero-width
// characters and direction marks (U+200B to U+200F), the embeddings and overrides (U+202A to
// U+202E), the word joiner and invisible operators (U+2060 to U+2064), the isolates (U+2066 to
// U+2069) and the zero-width no-break space. A row holding one could read as another row, or
// show its text backwards.
std::size_t invisible_at(std::string_view s) {
  const auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  const unsigned char a = at(0), b = at(1), c = at(2);
  if (a == 0xC2 && b == 0xAD) return 2;
  if (a == 0xD8 && b == 0x9C) return 2;
  if (a == 0xE1 && b == 0xA0 && c == 0x8E) return 3;
  if (a == 0xE2 && b == 0x80 && ((c >= 0x8B && c <= 0x8F) || (c >= 0xAA && c <= 0xAE))) return 3;
  if (a == 0xE2 && b == 0x81 && ((c >= 0xA0 && c <= 0xA4) || (c >= 0xA6 && c <= 0xA9))) return 3;
  if (a == 0xEF && b == 0xBB && c == 0xBF) return 3;
  return 0;
}

std::string without_invisible(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = invisible_at(s.substr(i))) {
      i += n;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// Collects the acceptable suggestions in order, up to the limit.
class Collector {
 public:
  void offer(const Json* v) {
    if (full() || !v || !v->is_string()) return;
    const std::string visible = without_invisible(v->get_ref<const std::string&>());
    const std::string_view text = text::trim_unicode_ws(visible);
    if (text.empty() || text.size() > kMaxSuggestionBytes || has_control(text)) return;
    if (std::find(list_.begin(), list_.end(), text) != list_.end()) return;
    list_.emplace_back(text);
  }
  bool full() const { return list_.size() >= kMaxSuggestions; }
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
};

const Json* member(const Json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

Result<Json> parse(std::string_view body) {
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {
    return make_error(std::string(kJsonErrorPrefix) + e.what());
  }
}

Result<std::vector<std::string>> unexpected() { return make_error(std::string(kUnexpectedSuggestForm)); }

// ["typed", [entries…], …]: the second element lists the suggestions.
const Json* second_array(const Json& root) {
  if (!root.is_array() || root.size() < 2 || !root[1].is_array()) return nullptr;
  return &root[1];
}

Result<std::vector<std::string>> read_open_search(const Json& root) {
  const Json* list = second_array(root);
  if (!list) return unexpected();
  Collector out;
  for (const Json& entry : *list) out.offer(&entry);
  return out.take();
}

Result<std::vector<std::string>> read_phrase_list(const Json& root) {
  if (!root.is_array()) return unexpected();
  Collector out;
  for (const Json& entry : root) out.offer(member(entry, "phrase"));
  return out.take();
}

Result<std::vector<std::string>> read_value_objects(const Json& root) {
  const Json* list = member(root, "suggestions");
  if (!list || !list->is_array()) return unexpected();
  Collector out;
  for (const Json& entry : *list) out.offer(member(entry, "value"));
  return out.take();
}

bool script_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '$';
}

bool json_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// name( JSON ) with an optional ";": the argument, or nullopt when the text has another shape.
std::optional<std::string_view> call_argument(std::string_view body) {
  while (!body.empty() && json_blank(body.front())) body.remove_prefix(1);
  while (!body.empty() && json_blank(body.back())) body.remove_suffix(1);
  if (body.ends_with(';')) body.remove_suffix(1);
  while (!body.empty() && json_blank(body.back())) body.remove_suffix(1);
  std::size_t name = 0;
  while (name < body.size() && script_name_char(body[name])) ++name;
  if (name == 0 || name >= body.size() || body[name] != '(' || !body.ends_with(')')) return std::nullopt;
  return body.substr(name + 1, body.size() - name - 2);
}

Result<std::vector<std::string>> read_script_call(std::string_view body) {
  const std::optional<std::string_view> argument = call_argument(body);
  if (!argument) return unexpected();
  Result<Json> root = parse(*argument);
  if (!root) return make_error(root.error());
  const Json* list = second_array(root.value());
  if (!list) return unexpected();
  Collector out;
  // Each entry is [text, kind, …]; a bare string is taken too.
  for (const Json& entry : *list) out.offer(entry.is_array() && !entry.empty() ? &entry[0] : &entry);
  return out.take();
}

}  // namespace

std::span<const SuggestProvider> suggest_providers() { return kProviders; }

const SuggestProvider* find_suggest_provider(std::string_view site) {
  for (const SuggestProvider& p : kProviders)
    if (p.site == site) return &p;
  return nullptr;
}

std::string encode_query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string suggest_url(const SuggestProvider& provider, std::string_view base_override, std::string_view text) {
  std::string_view base = base_override.empty() ? provider.base : base_override;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string url(base);
  url += provider.path_query;
  url += encode_query_value(text);
  return url;
}

Result<std::vector<std::string>> read_suggestions(SuggestForm form, std::string_view body) {
  if (form == SuggestForm::ScriptCall) return read_script_call(body);
  Result<Json> root = parse(body);
  if (!root) return make_error(root.error());
  switch (form) {
    case SuggestForm::OpenSearch:
      return read_open_search(root.value());
    case SuggestForm::PhraseList:
      return read_phrase_list(root.value());
    case SuggestForm::ValueObjects:
      return read_value_objects(root.value());
    case SuggestForm::ScriptCall:
      break;
  }
  return unexpected();
}

}  // namespace zb::services
