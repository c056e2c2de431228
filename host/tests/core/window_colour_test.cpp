// "set_window_colour" and the colour forms it takes, and "get_compositing", through the real
// command table.
#include <gtest/gtest.h>

#include "fakes/window_harness.hpp"
#include "window/page_colour.hpp"

namespace zb {
namespace {

// The accepted forms are exact text: lower-case names, a comma and one space between channels, and
// nothing before or after. Whole channels from 0 to 255 are divided by 255, so 30 gives 30 /
// 255.0, while alpha is taken as it stands, from 0 to 1. A short form doubles each digit, so the a
// of #f0a reads as 0xaa.
TEST(PageColour, ReadsTheFormsAStylesheetWrites) {
  struct Case {
    const char* text;
    // nullopt means the text must be refused, not replaced by a default colour.
    std::optional<Colour> want;
  };
  const Case cases[] = {
      {"#1e142c", Colour{0x1e / 255.0, 0x14 / 255.0, 0x2c / 255.0, 1}},
      {"#FFFFFF", Colour{1, 1, 1, 1}},
      {"#f0a", Colour{1, 0, 0xaa / 255.0, 1}},
      {"transparent", Colour{0, 0, 0, 0}},
      {"rgb(30, 20, 44)", Colour{30 / 255.0, 20 / 255.0, 44 / 255.0, 1}},
      {"rgba(0, 0, 0, 0)", Colour{0, 0, 0, 0}},
      {"rgba(255, 255, 255, 0.5)", Colour{1, 1, 1, 0.5}},
      {"rgb(256, 0, 0)", std::nullopt},
      {"rgb(1.5, 0, 0)", std::nullopt},
      {"rgb(-1, 0, 0)", std::nullopt},
      {"rgba(0, 0, 0, 2)", std::nullopt},
      {"rgb(1, 2)", std::nullopt},
      {"rgb(1, 2, 3, 4)", std::nullopt},
      {"rgb(1,2,3)", std::nullopt},
      {"rgb(1, 2, 3) ", std::nullopt},
      {"rgba(1, 2, 3)", std::nullopt},
      {"rgb(nan, 0, 0)", std::nullopt},
      {"\\#1e142c", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#12g456", std::nullopt},
      {"1e142c#", std::nullopt},
      {" #1e142c", std::nullopt},
      {"Transparent", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(window::parse_page_colour(c.text), c.want);
  }
}

struct Harness : fakes::WindowHarness {
  // Hides the base call, so the tests give just the arguments and, where it matters, the label of
  // the calling window.
  Answer call(const Json& args, const char* label = "main") { return WindowHarness::call("set_window_colour", args, label); }
};

TEST(SetWindowColour, GivesTheCallingWindowItsColour) {
  Harness h;
  ASSERT_TRUE(h.call({{"colour", "rgb(25, 16, 34)"}}).ok());
  // 25, 16 and 34 are 0x19, 0x10 and 0x22. The extra parentheses keep the macro from splitting the
  // braces at their commas.
  EXPECT_EQ(h.bar->page_colour, (Colour{0x19 / 255.0, 0x10 / 255.0, 0x22 / 255.0, 1}));
  ASSERT_TRUE(h.call({{"colour", "transparent"}}).ok());
  EXPECT_EQ(h.bar->page_colour, (Colour{0, 0, 0, 0}));
}

TEST(SetWindowColour, BadArgumentsAndMissingWindowsChangeNothing) {
  struct Case {
    const char* name;
    Json args;
    const char* label;
    const char* error;
  };
  const Case cases[] = {
      {"a colour name", {{"colour", "red"}}, "main", "couleur de fenêtre invalide"},
      {"a number", {{"colour", 0x1e142c}}, "main", "invalid args `colour` for command `set_window_colour`"},
      {"missing", Json::object(), "main", "invalid args `colour` for command `set_window_colour`"},
      {"window gone", {{"colour", "#000"}}, "nowhere", "fenêtre introuvable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const Answer a = h.call(c.args, c.label);
    ASSERT_FALSE(a.ok());
    // Compares the start of the text, since a refused argument may add its own detail after it.
    EXPECT_EQ(a.error().rfind(c.error, 0), 0u) << a.error();
    // No colour has been stored, not even a transparent one, which would count as a set value.
    EXPECT_FALSE(h.bar->page_colour);
    EXPECT_TRUE(h.bar->calls.empty());
  }
}

TEST(GetCompositing, AnswersTheScreenAsItIsAtEachCall) {
  Harness h;
  // Going back to true shows that an earlier answer is not kept.
  for (const bool composited : {true, false, true}) {
    h.shell.composited_screen = composited;
    // Names the base class because Harness::call is bound to set_window_colour.
    const Answer a = h.WindowHarness::call("get_compositing", Json::object());
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value(), (Json{{"composited", composited}}));
  }
  // The screen is asked; no window is touched.
  EXPECT_TRUE(h.bar->calls.empty());
}

}  // namespace
}  // namespace zb
