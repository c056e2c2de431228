// The line a person puts in their compositor's configuration where no desktop service binds
// keys for programs, read from the session's own variables as the program reads them.
#include <gtest/gtest.h>

#include "linux/desktop/global_keys_x11.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::EnvOverride;

// One row of the table. Rows are filled by position, so the field order is part of the table's
// format; an empty optional gives no value for that session variable.
struct Case {
  const char* name;
  std::optional<std::string> swaysock, hyprland, desktop;
  hotkey::Accelerator accelerator;
  ManualBinding want;
};

class CompositorBinding : public testing::TestWithParam<Case> {};

TEST_P(CompositorBinding, NamesTheKeyAndTheToggleByAbsolutePath) {
  const Case& c = GetParam();
  // Must be in place before compositor_binding runs, since the answer depends on these variables.
  EnvOverride env{{"SWAYSOCK", c.swaysock}, {"HYPRLAND_INSTANCE_SIGNATURE", c.hyprland}, {"XDG_CURRENT_DESKTOP", c.desktop}};
  const ManualBinding got = compositor_binding(c.accelerator, "'/opt/zb dir/zibrel-toolbar' --toggle");
  EXPECT_EQ(got.compositor, c.want.compositor);
  EXPECT_EQ(got.line, c.want.line);
}

constexpr std::uint8_t kCA = hotkey::kCtrl | hotkey::kAlt;
// Has to equal the literal passed to compositor_binding above, because the expected lines are
// built from it. Its quotes and the space in the path must come through unchanged.
const std::string kCmd = "'/opt/zb dir/zibrel-toolbar' --toggle";

// Modifiers come out in a fixed order and keys by their X names: Super+Shift with "PageUp" becomes
// "Shift+Mod4+Prior" for sway. An unknown key leaves both fields empty even though the sway socket
// is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompositorBinding,
    testing::Values(
        Case{"SwayBySocket", "/run/user/1000/sway-ipc.sock", std::nullopt, std::nullopt, {kCA, "Z"},
             {"sway", "bindsym Ctrl+Alt+z exec " + kCmd}},
        Case{"SwayByDesktopName", std::nullopt, std::nullopt, "sway", {hotkey::kSuper | hotkey::kShift, "PageUp"},
             {"sway", "bindsym Shift+Mod4+Prior exec " + kCmd}},
        Case{"Hyprland", std::nullopt, "abc_123", "Hyprland", {kCA, "Z"},
             {"hyprland", "bind = CTRL ALT, z, exec, " + kCmd}},
        Case{"HyprlandSuperF5", std::nullopt, "abc_123", std::nullopt, {hotkey::kSuper, "F5"},
             {"hyprland", "bind = SUPER, F5, exec, " + kCmd}},
        Case{"AnotherCompositorGetsTheCommand", std::nullopt, std::nullopt, "wayfire", {kCA, "Z"}, {"other", kCmd}},
        Case{"UnknownKeyOffersNothing", "/run/sock", std::nullopt, std::nullopt, {kCA, "NoSuchKey"}, {"", ""}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ToggleCommand, ThisProgramByAbsolutePathShellQuoted) {
  const std::string cmd = toggle_command();
  // The checked ends take 2 and 10 characters, so a longer string has a path between them and the
  // substr calls stay in range.
  ASSERT_GT(cmd.size(), 12u);
  EXPECT_EQ(cmd.substr(0, 2), "'/");
  EXPECT_EQ(cmd.substr(cmd.size() - 10), "' --toggle");
}

}  // namespace
}  // namespace zb::linux_platform
