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

}  // namespace
}  // namespace zb::hotkey
