#include "splash/show_main_window.hpp"

#include "config.hpp"

namespace zb {
namespace {

void show_bar(Shell& shell, bool take_focus) {
  if (WindowHandle* bar = shell.window(kMainLabel)) {
    if (take_focus) {
      (void)bar->show();
      (void)bar->set_focus();
    } else {
      (void)bar->show_without_focus();
    }
    (void)bar->set_always_on_top(true);
  }
  if (WindowHandle* splash = shell.window(kSplashLabel)) (void)splash->close();
}

}  // namespace

void show_main_window(Shell& shell, AppState& state) {
  // Only the first run comes at a moment the person expects the bar: by the second (20 s after
  // start, or whenever a page asks) they may be typing elsewhere, and what they type next must
  // not land in the search box.
  const bool first = !state.bar_shown_at_start;
  state.bar_shown_at_start = true;
  show_bar(shell, first);
}

void bring_main_window_forward(Shell& shell) { show_bar(shell, true); }

void show_main_window_without_focus(Shell& shell) { show_bar(shell, false); }

}  // namespace zb
