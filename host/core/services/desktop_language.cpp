#include "services/desktop_language.hpp"

#include <algorithm>
#include <array>

#include "services/app_names.hpp"

namespace zb::services {
namespace {
// The languages the page's catalogue holds.
constexpr std::array<std::string_view, 17> kInterfaceLanguages = {"fr", "en", "es", "de", "pt", "zh", "hi", "ar", "ru",
                                                                  "id", "ja", "it", "tr", "ko", "nl", "pl", "vi"};

// "de_AT.UTF-8@euro" → "de"; Indonesian's retired code "in" is still found in old locales.
std::string language_of(std::string_view locale) {
  const std::size_t end = locale.find_first_of("_.@-");
  std::string code = ascii_lower(locale.substr(0, end));
  if (code == "in") code = "id";
  return std::find(kInterfaceLanguages.begin(), kInterfaceLanguages.end(), code) != kInterfaceLanguages.end()
             ? code
             : std::string();
}
}  // namespace

std::string desktop_language(const LocaleVariables& vars) {
  const std::string_view locale = !vars.lc_all.empty()        ? vars.lc_all
                                  : !vars.lc_messages.empty() ? vars.lc_messages
                                                              : vars.lang;
  // gettext ignores LANGUAGE in the C locale: a session without a locale asks for no language.
  const bool plain = locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
  if (!plain) {
    std::string_view list = vars.language;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      if (std::string code = language_of(list.substr(0, colon)); !code.empty()) return code;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  return plain ? std::string() : language_of(locale);
}

}  // namespace zb::services
