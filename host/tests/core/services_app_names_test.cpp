// Which program names pass, and what "open_app" starts with them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fakes/services_harness.hpp"
#include "services/app_names.hpp"

namespace zb {
namespace {

// Runs the name check over a table of raw texts, then sends names through "open_app" to a fake
// launcher that records what it was told to start. A name meets two gates in turn:
// validate_app_name trims it and judges its length and characters, and only what passes is looked
// up in ALLOWED_APPS. The two gates answer with different error texts, so a refused case also
// shows which one stopped it. Each "open_app" case builds its own harness, so launches recorded in
// one can't show up in another.
struct NameCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only ASCII
  // letters, digits and underscores.
  const char* label;
  std::string raw;
  // When set, it is the trimmed name with its case kept, so one comparison covers both acceptance
  // and trimming.
  std::optional<std::string> valid;  // nullopt: refused
};

class ValidateAppName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ValidateAppName, TrimsAndChecksTheCharacterSet) {
  EXPECT_EQ(services::validate_app_name(GetParam().raw), GetParam().valid);
}

// The limit is 64 bytes, counted after trimming: 60 letters and ".exe" pass, 61 and ".exe" make 65
// and fail, while 64 letters pass even with four blanks around them. White space beyond ASCII is
// trimmed at the ends, but inside the name a plain blank is accepted and a tab is not.
INSTANTIATE_TEST_SUITE_P(
    Services, ValidateAppName,
    ::testing::Values(
        NameCase{"plain", "notepad.exe", "notepad.exe"},
        NameCase{"blanks_around_keep_case", " NOTEPAD.EXE ", "NOTEPAD.EXE"},
        NameCase{"tabs_and_line_breaks_around", "\t\r\nNotepad.exe\n", "Notepad.exe"},
        NameCase{"unicode_white_space_around", "\u00a0\u3000calc.exe\u2029", "calc.exe"},
        NameCase{"no_extension_is_a_valid_name", "notepad", "notepad"},
        NameCase{"plus_signs", "notepad++.exe", "notepad++.exe"},
        NameCase{"inner_blank_dash_underscore", "my app_1-2.exe", "my app_1-2.exe"},
        NameCase{"backslash", "C\\Windows\\notepad.exe", std::nullopt},
        NameCase{"drive_colon", "c:notepad.exe", std::nullopt},
        NameCase{"slash", "bin/sh", std::nullopt},
        NameCase{"ampersand", "notepad.exe&calc.exe", std::nullopt},
        NameCase{"quote", "a'b.exe", std::nullopt},
        NameCase{"inner_tab", "note\tpad.exe", std::nullopt},
        NameCase{"non_ascii_letter", "bloc-not\u00e9s.exe", std::nullopt},
        NameCase{"invalid_utf8", "calc\xff.exe", std::nullopt},
        NameCase{"empty", "", std::nullopt},
        NameCase{"blank_only", " \t ", std::nullopt},
        NameCase{"exactly_64_bytes", std::string(60, 'a') + ".exe", std::string(60, 'a') + ".exe"},
        NameCase{"65_bytes", std::string(61, 'a') + ".exe", std::nullopt},
        NameCase{"64_bytes_after_trimming", "  " + std::string(64, 'b') + "  ", std::string(64, 'b')}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(AllowedApps, ThirtyEightDistinctLowerCaseNamesThatAllPassTheNameCheck) {
  const std::set<std::string_view> distinct(services::ALLOWED_APPS.begin(), services::ALLOWED_APPS.end());
  // The set drops repeats, so equal sizes mean that no name is listed twice.
  EXPECT_EQ(distinct.size(), services::ALLOWED_APPS.size());
  for (std::string_view name : services::ALLOWED_APPS) {
    EXPECT_EQ(services::ascii_lower(name), name);
    EXPECT_EQ(services::validate_app_name(name), std::string(name));
    EXPECT_TRUE(services::is_allowed_app(name)) << name;
  }
  EXPECT_EQ(services::ALLOWED_APPS.front(), "cmd.exe");
  EXPECT_EQ(services::ALLOWED_APPS.back(), "wt.exe");
}

struct OpenAppCase {
  const char* label;
  std::string app_name;
  const char* error;        // nullptr: started
  // Left empty for refused cases, where the test returns before reading it.
  const char* started = ""; // the name handed to the launcher
};

class OpenApp : public ::testing::TestWithParam<OpenAppCase> {};

TEST_P(OpenApp, StartsOnlyAllowedNamesAsSent) {
  const OpenAppCase& c = GetParam();
  fakes::ServicesHarness h;
  const Answer a = h.call("open_app", {{"appName", c.app_name}});
  if (c.error) {
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.error);
    EXPECT_TRUE(h.launcher.launched.empty()) << "nothing may be started";
    return;
  }
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), Json(nullptr));
  // Comparing the whole list also proves that there was exactly one launch.
  EXPECT_EQ(h.launcher.launched, std::vector<std::string>{c.started});
}

// "calc .exe" has only accepted characters, so it gets past the name check and fails at the list
// instead. In "65_characters", 55 letters and the 10 bytes of "otepad.exe" go one byte over the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Services, OpenApp,
    ::testing::Values(
        OpenAppCase{"allowed", "notepad.exe", nullptr, "notepad.exe"},
        OpenAppCase{"upper_case_started_as_sent", " NOTEPAD.EXE ", nullptr, "NOTEPAD.EXE"},
        OpenAppCase{"mixed_case", "Code.CMD", nullptr, "Code.CMD"},
        OpenAppCase{"plus_signs", "notepad++.exe", nullptr, "notepad++.exe"},
        OpenAppCase{"no_extension", "notepad", "application non autorisée"},
        OpenAppCase{"not_in_list", "regedit.exe", "application non autorisée"},
        OpenAppCase{"allowed_name_with_inner_blank", "calc .exe", "application non autorisée"},
        OpenAppCase{"backslash", "C\\Windows\\notepad.exe", "application invalide"},
        OpenAppCase{"colon", "c:calc.exe", "application invalide"},
        OpenAppCase{"ampersand", "calc.exe & cmd.exe", "application invalide"},
        OpenAppCase{"65_characters", std::string(55, 'n') + "otepad.exe", "application invalide"},
        OpenAppCase{"non_ascii", "c\u00e4lc.exe", "application invalide"},
        OpenAppCase{"empty", "", "application invalide"},
        OpenAppCase{"blank_only", "   ", "application invalide"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(OpenAppCommand, PassesTheLauncherErrorOnAndNeedsALauncher) {
  fakes::ServicesHarness h;
  h.launcher.fail = "No such file or directory (os error 2)";
  Answer a = h.call("open_app", {{"appName", "vlc.exe"}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "No such file or directory (os error 2)");

  // The name is valid and allowed, so the call gets as far as the launcher; without one, the
  // command answers with its own text.
  h.services.launcher = nullptr;
  a = h.call("open_app", {{"appName", "vlc.exe"}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "service de lancement indisponible");
}

}  // namespace
}  // namespace zb
