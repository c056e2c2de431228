#include "splash/show_main_window.hpp"

#include "config.hpp"

namespace zb {

void show_main_window(Shell& shell) {
  if (WindowHandle* bar = shell.window(kMainLabel)) {
    (void)bar->show();
    (void)bar->set_focus();
    (void)bar->set_always_on_top(true);
  }
  if (WindowHandle* splash = shell.window(kSplashLabel)) (void)splash->close();
}

}  // namespace zb
