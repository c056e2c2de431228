// Which window managers get the bar as a dock window, which place windows themselves, and the
// one log line that says so.
#include "window/desktop_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zb::window {
namespace {

struct Case {
  std::string name;
  std::string window_manager;
  bool dock;
  bool places_itself;
};

const Case kCases[] = {
    {"gnome_shell_gets_a_dock", "GNOME Shell", true, false},
    {"plain_mutter_gets_a_dock", "Mutter", true, false},
    {"kwin_gets_a_dock", "KWin", true, false},
    {"openbox_keeps_a_normal_window", "Openbox", false, false},
    {"xfwm4_keeps_a_normal_window", "Xfwm4", false, false},
    {"weston_places_windows_itself", "Weston WM", false, true},
    {"no_window_manager_changes_nothing", "", false, false},
    // The names are compared whole: a look-alike is not taken for one of them.
    {"a_name_that_only_starts_alike_is_not_mutter", "Mutter (Muffin)", false, false},
    {"case_differs_is_another_window_manager", "kwin", false, false},
};

class DesktopRulesTest : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopRulesTest, Rules) {
  const Case& c = GetParam();
  const DesktopRules rules = desktop_rules(c.window_manager);
  EXPECT_EQ(rules.bar_as_dock, c.dock);
  EXPECT_EQ(rules.places_windows_itself, c.places_itself);
  // The log line names the window manager exactly when it does something differently.
  const std::string note = desktop_note(c.window_manager, false);
  EXPECT_EQ(note.empty(), !c.dock && !c.places_itself) << note;
  if (!note.empty()) EXPECT_NE(note.find(c.window_manager), std::string::npos) << note;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopRulesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(DesktopNote, AWaylandSessionSaysTheKeyboardCannotBeGivenBack) {
  const std::string plain = desktop_note("Mutter", false);
  const std::string wayland = desktop_note("Mutter", true);
  EXPECT_EQ(plain.find("Wayland"), std::string::npos) << plain;
  EXPECT_NE(wayland.find("keyboard back"), std::string::npos) << wayland;
  // Both limits in one line: the log says it once.
  EXPECT_NE(wayland.find("dock"), std::string::npos) << wayland;
  EXPECT_EQ(wayland.find('\n'), std::string::npos) << wayland;
  EXPECT_NE(desktop_note("", true).find("keyboard back"), std::string::npos);
}

}  // namespace
}  // namespace zb::window
