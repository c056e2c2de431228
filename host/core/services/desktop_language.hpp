#pragma once
// Which of the interface's languages the desktop asks for, read from the locale variables the
// way gettext reads them for messages.
#include <string>
#include <string_view>

namespace zb::services {

/// The locale variables as the environment holds them; an unset one is empty.
struct LocaleVariables {
  std::string_view language;     // LANGUAGE: a colon-separated list of preferences
  std::string_view lc_all;       // LC_ALL
  std::string_view lc_messages;  // LC_MESSAGES
  std::string_view lang;         // LANG
};

/// The first of the interface's languages ("de", "pt", …) that the variables name, in gettext's
/// order: LANGUAGE's entries (unless the messages locale is C or POSIX), then LC_ALL, LC_MESSAGES
/// or LANG, whichever is set first; "" when none of them names one of those languages.
std::string desktop_language(const LocaleVariables& vars);

}  // namespace zb::services
