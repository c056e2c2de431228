// The suggestion services' answers and request addresses. Any body, read in each of the four
// forms, gives either an error or at most ten distinct, trimmed, non-empty one-line texts of
// valid UTF-8 taken in order from the body's strings; any typed text stays the value of the
// provider's last parameter and decodes back to itself byte for byte.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "check.hpp"
#include "services/suggestions.hpp"
#include "text/text.hpp"

namespace {

using zb::services::SuggestForm;

void check_list(SuggestForm form, std::string_view body) {
  const auto got = zb::services::read_suggestions(form, body);
  if (!got) {
    ZB_FUZZ_CHECK(!got.error().empty());
    return;
  }
  const auto& list = got.value();
  ZB_FUZZ_CHECK(list.size() <= zb::services::kMaxSuggestions);
  std::set<std::string> seen;
  for (const std::string& s : list) {
    ZB_FUZZ_CHECK(!s.empty() && s.size() <= zb::services::kMaxSuggestionBytes);
    ZB_FUZZ_CHECK(zb::text::is_valid_utf8(s));
    ZB_FUZZ_CHECK(zb::text::trim_unicode_ws(s) == s);
    for (const char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      ZB_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
    ZB_FUZZ_CHECK(seen.insert(s).second);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the encoder writes upper-case escapes only
}

bool unreserved(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void check_url(const zb::services::SuggestProvider& p, std::string_view base, std::string_view text) {
  const std::string url = zb::services::suggest_url(p, base, text);
  std::string_view root = base.empty() ? p.base : base;
  while (root.ends_with('/')) root.remove_suffix(1);
  const std::string head = std::string(root) + std::string(p.path_query);
  ZB_FUZZ_CHECK(url.starts_with(head));
  const std::string_view value = std::string_view(url).substr(head.size());
  std::string decoded;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%') {
      ZB_FUZZ_CHECK(i + 2 < value.size());
      const int hi = hex_value(value[i + 1]), lo = hex_value(value[i + 2]);
      ZB_FUZZ_CHECK(hi >= 0 && lo >= 0);
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      // Among others this refuses "&", "=", "#", "+", blanks and every non-ASCII byte.
      ZB_FUZZ_CHECK(unreserved(value[i]));
      decoded += value[i];
    }
  }
  ZB_FUZZ_CHECK(decoded == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (SuggestForm form : {SuggestForm::OpenSearch, SuggestForm::PhraseList, SuggestForm::ScriptCall,
                           SuggestForm::ValueObjects})
    check_list(form, text);
  for (const auto& provider : zb::services::suggest_providers())
    for (std::string_view base : {std::string_view(), std::string_view("http://127.0.0.1:8080//")})
      check_url(provider, base, text);
  return 0;
}
