// The start-up routine takes the keyboard once; later runs show a hidden bar and leave the
// keyboard where it is, while the tray's "show" always brings the bar forward.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/window_harness.hpp"
#include "splash/show_main_window.hpp"

namespace zb {
namespace {

using Calls = std::vector<std::string>;

// All runs share one harness, so their order matters: the first uses up the single run that takes
// the keyboard, and the later ones check what remains after it.
TEST(ShowMainWindow, TheFirstRunFocusesAndEveryLaterRunLeavesTheKeyboardAlone) {
  struct Run {
    const char* what;
    bool from_page;  // "splash_done" from the splash page; else the fall-back timer
    bool hidden_before;
    // The exact calls in order. Each way of showing the bar has to end by putting it on top again.
    Calls bar_calls;
  };
  const Run runs[] = {
      {"the splash hands over", true, true, {"show", "set_focus", "set_always_on_top true"}},
      {"the timer after the hand-over, bar hidden meanwhile", false, true, {"show_without_focus", "set_always_on_top true"}},
      {"a page calls splash_done again", true, false, {"show_without_focus", "set_always_on_top true"}},
      {"and again with the bar hidden", true, true, {"show_without_focus", "set_always_on_top true"}},
  };
  fakes::WindowHarness h;
  for (const Run& run : runs) {
    // Clears the record and sets the bar's state for this run. The state that remembers the first
    // run is left alone.
    h.bar->calls.clear();
    h.bar->focused = false;
    h.bar->visible = !run.hidden_before;
    if (run.from_page)
      ASSERT_TRUE(h.call("splash_done", Json(), "splash").ok()) << run.what;
    else
      show_main_window(h.shell, h.state);
    EXPECT_EQ(h.bar->calls, run.bar_calls) << run.what;
    EXPECT_TRUE(h.bar->visible) << run.what;
    EXPECT_TRUE(h.shell.splash().closed) << run.what;
  }
}

// Whichever comes first, the timer or the hand-over, counts as the first run. Here the timer takes
// the keyboard, so the splash_done that follows, sent from the main window this time, must not.
TEST(ShowMainWindow, TheTimerIsTheFirstRunWhenNoHandOverCame) {
  fakes::WindowHarness h;
  show_main_window(h.shell, h.state);
  EXPECT_EQ(h.bar->calls, (Calls{"show", "set_focus", "set_always_on_top true"}));
  EXPECT_TRUE(h.shell.splash().closed);
  h.bar->calls.clear();
  ASSERT_TRUE(h.call("splash_done", Json(), "main").ok());
  EXPECT_EQ(h.bar->calls, (Calls{"show_without_focus", "set_always_on_top true"})) << "a late hand-over";
}

TEST(ShowMainWindow, TheTraysShowAlwaysFocuses) {
  fakes::WindowHarness h;
  show_main_window(h.shell, h.state);
  for (int i = 0; i < 2; ++i) {
    h.bar->calls.clear();
    // Takes the shell but not the state, so it can't depend on whether the first run has happened.
    // Two rounds show that repeating it changes nothing.
    bring_main_window_forward(h.shell);
    EXPECT_EQ(h.bar->calls, (Calls{"show", "set_focus", "set_always_on_top true"}));
  }
}

// No start-up run comes before this, so a quiet show must not take the keyboard even when it is
// the first to appear. It still closes the splash.
TEST(ShowMainWindow, AShowAskedOverTheBusNeverTakesTheKeyboard) {
  fakes::WindowHarness h;
  h.bar->visible = false;
  show_main_window_without_focus(h.shell);
  EXPECT_EQ(h.bar->calls, (Calls{"show_without_focus", "set_always_on_top true"}));
  EXPECT_TRUE(h.bar->visible);
  EXPECT_FALSE(h.bar->focused);
  EXPECT_TRUE(h.shell.splash().closed);
}

}  // namespace
}  // namespace zb
