// Which interface language the locale variables ask for.
#include <gtest/gtest.h>

#include "services/desktop_language.hpp"

namespace zb::services {
namespace {

// Feeds sets of locale variables to desktop_language and compares the language code it answers,
// which is empty when no known language is named. LC_ALL outranks LC_MESSAGES, which outranks
// LANG. LANGUAGE goes before all three unless the locale is C, and its entries are tried in turn.
TEST(DesktopLanguage, FollowsTheVariablesInGettextsOrder) {
  struct Case {
    const char* name;
    LocaleVariables vars;
    const char* expected;
  };
  // The four texts are LANGUAGE, LC_ALL, LC_MESSAGES and LANG. In "sv:nl" the unknown sv is
  // skipped and nl beats LANG's de.
  const Case cases[] = {
      {"LANG alone", {"", "", "", "de_DE.UTF-8"}, "de"},
      {"LC_MESSAGES over LANG", {"", "", "ja_JP.UTF-8", "de_DE.UTF-8"}, "ja"},
      {"LC_ALL over both", {"", "ar_EG.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8"}, "ar"},
      {"LANGUAGE's first entry over the locale", {"pt_BR:en", "", "", "de_DE.UTF-8"}, "pt"},
      {"an unknown LANGUAGE entry is passed over", {"sv:nl", "", "", "de_DE.UTF-8"}, "nl"},
      {"LANGUAGE without a known entry leaves the locale", {"sv:fi", "", "", "ko_KR.UTF-8"}, "ko"},
      {"LANGUAGE is ignored in the C locale", {"de", "", "", "C.UTF-8"}, ""},
      {"POSIX names no language", {"", "POSIX", "", ""}, ""},
      {"nothing set", {"", "", "", ""}, ""},
      {"a language of none of the catalogue", {"", "", "", "sv_SE.UTF-8"}, ""},
      {"modifier and case", {"", "", "", "EN_gb@euro"}, "en"},
      {"the retired Indonesian code", {"", "", "", "in_ID"}, "id"},
      {"an empty LANGUAGE entry", {"::zh_CN", "", "", "en_US.UTF-8"}, "zh"},
      {"a lookalike code is no language", {"", "", "", "fre_FR"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktop_language(c.vars), c.expected);
  }
}

}  // namespace
}  // namespace zb::services
