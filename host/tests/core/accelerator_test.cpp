// Reading the key combination text that the settings panel records.
#include <gtest/gtest.h>

#include <string>

#include "hotkey/accelerator.hpp"

namespace zb::hotkey {
namespace {

struct Case {
  const char* name;
  const char* text;
  const char* canonical;  // nullptr: refused
  const char* error = "";
};

class AcceleratorTest : public ::testing::TestWithParam<Case> {};

TEST_P(AcceleratorTest, ReadsOrRefuses) {
  const Case& c = GetParam();
  const Result<Accelerator> r = parse_accelerator(c.text);
  if (c.canonical) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(accelerator_text(r.value()), c.canonical);
    // The canonical text reads back as the same combination.
    const Result<Accelerator> again = parse_accelerator(accelerator_text(r.value()));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), r.value());
  } else {
    ASSERT_FALSE(r.ok()) << accelerator_text(r.value());
    EXPECT_EQ(r.error(), c.error);
  }
}

const Case kCases[] = {
    {"DefaultCombination", "Ctrl+Alt+Z", "Ctrl+Alt+Z"},
    {"ModifiersInAnyOrderAndCase", "alt+CONTROL+z", "Ctrl+Alt+Z"},
    {"BlanksAroundTokens", "  Ctrl + Shift + k ", "Ctrl+Shift+K"},
    {"MetaAndWinMeanSuper", "Meta+Win+J", nullptr, kRepeatedModifier.data()},
    {"SuperWithDigit", "win+7", "Super+7"},
    {"AllFourModifiersInCanonicalOrder", "Super+Shift+Alt+Ctrl+F", "Ctrl+Alt+Shift+Super+F"},
    {"NamedKey", "ctrl+alt+pageup", "Ctrl+Alt+PageUp"},
    {"PunctuationByName", "Ctrl+Alt+bracketleft", "Ctrl+Alt+BracketLeft"},
    {"BareFunctionKey", "F12", "F12"},
    {"ShiftFunctionKey", "Shift+f24", "Shift+F24"},
    {"BareLetterRefused", "z", nullptr, kNeedsModifier.data()},
    {"ShiftOnlyLetterRefused", "Shift+A", nullptr, kNeedsModifier.data()},
    {"BareSpaceRefused", "Space", nullptr, kNeedsModifier.data()},
    {"UnknownKeyName", "Ctrl+Alt+Banana", nullptr, kUnknownKey.data()},
    {"PlusAsKeyRefused", "Ctrl++", nullptr, kUnknownKey.data()},
    {"FunctionKeyOutOfRange", "Ctrl+F25", nullptr, kUnknownKey.data()},
    {"FunctionKeyZero", "Ctrl+F0", nullptr, kUnknownKey.data()},
    {"FunctionKeyLeadingZero", "Ctrl+F01", nullptr, kUnknownKey.data()},
    {"NonAsciiKey", "Ctrl+é", nullptr, kUnknownKey.data()},
    {"UnknownModifier", "Hyper+A", nullptr, kUnknownModifier.data()},
    {"RepeatedModifier", "Ctrl+Control+A", nullptr, kRepeatedModifier.data()},
    {"ModifiersOnly", "Ctrl+Alt", nullptr, kNoKey.data()},
    {"TrailingPlus", "Ctrl+Alt+", nullptr, kNoKey.data()},
    {"EmptyText", "", nullptr, kEmpty.data()},
    {"BlankText", "   ", nullptr, kEmpty.data()},
    {"OverlongText", "Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+Alt+Ctrl+A", nullptr, kTooLong.data()},
};

INSTANTIATE_TEST_SUITE_P(Accelerator, AcceleratorTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Accelerator, DefaultIsAValidCombination) {
  const Result<Accelerator> r = parse_accelerator(kDefaultAccelerator);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(accelerator_text(r.value()), kDefaultAccelerator);
}

TEST(Accelerator, CombinationsOtherProgramsRelyOnAreReserved) {
  struct Row {
    const char* text;
    bool reserved;
  };
  const Row rows[] = {
      // Copy, paste, cut, undo, redo, select all, and the same with Shift (terminals).
      {"Ctrl+C", true}, {"Ctrl+V", true}, {"Ctrl+X", true}, {"Ctrl+Z", true}, {"Ctrl+Y", true},
      {"Ctrl+A", true}, {"Ctrl+Shift+Z", true}, {"Ctrl+Shift+C", true}, {"Ctrl+Shift+V", true},
      {"Ctrl+S", true}, {"Ctrl+1", true},
      // The other editing keys with Ctrl.
      {"Ctrl+Insert", true}, {"Ctrl+Delete", true}, {"Ctrl+Backspace", true}, {"Ctrl+Left", true},
      {"Ctrl+Shift+Right", true}, {"Ctrl+Home", true}, {"Ctrl+End", true}, {"Ctrl+Enter", true},
      {"Ctrl+Tab", true}, {"Ctrl+Space", true},
      // The window manager's own.
      {"Alt+F4", true}, {"Alt+Tab", true}, {"Alt+Shift+Tab", true}, {"Alt+Space", true}, {"Alt+Escape", true},
      {"Ctrl+Alt+Delete", true}, {"Ctrl+Alt+Backspace", true},
      // Print with anything (alone, it is refused as it is read).
      {"Alt+Print", true}, {"Ctrl+Alt+Print", true}, {"Super+Print", true},
      // Function keys with no modifier but Shift.
      {"F1", true}, {"F5", true}, {"F12", true}, {"Shift+F10", true},
      // A menu's letter, a tab's number, back and forward, the window manager's keys.
      {"Alt+F", true}, {"Alt+Z", true}, {"Alt+Shift+E", true}, {"Alt+1", true}, {"Alt+Left", true},
      {"Alt+Right", true}, {"Alt+Home", true}, {"Alt+F1", true}, {"Alt+F2", true}, {"Alt+F3", true},
      {"Alt+F7", true}, {"Alt+F8", true}, {"Alt+F10", true},
      // Locking the screen, a terminal, the Linux consoles, switching desktops.
      {"Super+L", true}, {"Ctrl+Alt+L", true}, {"Ctrl+Alt+T", true}, {"Ctrl+Alt+D", true}, {"Ctrl+Alt+F1", true},
      {"Ctrl+Alt+F12", true}, {"Ctrl+Alt+Left", true}, {"Ctrl+Alt+Tab", true},
      // Switching windows and input sources, tiling, the desktop's own letters with Super.
      {"Super+Tab", true}, {"Super+Shift+Tab", true}, {"Super+Space", true}, {"Super+Shift+Space", true},
      {"Super+Left", true}, {"Ctrl+Super+Left", true}, {"Super+D", true}, {"Super+E", true}, {"Super+A", true},
      // Help, closing a tab, reloading, the desktops of some window managers.
      {"Ctrl+F1", true}, {"Ctrl+F4", true}, {"Ctrl+F5", true}, {"Ctrl+Shift+F5", true},
      // Free for the bar.
      {"Ctrl+Alt+Z", false}, {"Ctrl+Alt+K", false}, {"Ctrl+Alt+J", false}, {"Ctrl+Alt+B", false}, {"Super+7", false},
      {"Super+Z", false}, {"Super+F5", false}, {"Ctrl+F12", false}, {"Alt+F5", false},
      {"Ctrl+Alt+Shift+Super+F", false}, {"Alt+Super+Left", false},
  };
  for (const Row& row : rows) {
    const Result<Accelerator> r = parse_accelerator(row.text);
    ASSERT_TRUE(r.ok()) << row.text << ": " << r.error();
    EXPECT_EQ(reserved_by_programs(r.value()), row.reserved) << row.text;
  }
  const Result<Accelerator> fallback = parse_accelerator(kDefaultAccelerator);
  ASSERT_TRUE(fallback.ok());
  EXPECT_FALSE(reserved_by_programs(fallback.value())) << "the default must be one the host may take";
}

}  // namespace
}  // namespace zb::hotkey
