// The bar window and the tray icon as the program makes them, without a page: the suite
// clicks the icon and its menu entries with the real pointer, and takes its screenshot here.
// Writes "show" or "quit" on standard output for each entry chosen; ends with 0 on "quit".
#include <windows.h>

#include <cstdio>

#include "app_state.hpp"
#include "bridge/dispatcher.hpp"
#include "config.hpp"
#include "windows/shell/win_shell.hpp"
#include "windows/system/http_winhttp.hpp"
#include "windows/system/system_services_win.hpp"
#include "tasks/thread_task_runner.hpp"
#include "windows/tray/tray_win.hpp"

using namespace zb;
using namespace zb::windows_platform;

int main() {
  use_per_monitor_scale();
  const AppConfiguration& config = app_configuration();
  WinShell shell(config);
  if (!shell.create_windows(nullptr, nullptr)) return 1;
  ThreadTaskRunner tasks;
  AppState state(make_winhttp_client().value());
  const auto files = make_roaming_config_files(std::string(config.identity.identifier));
  Services services;
  services.files = files.get();
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  // The bar's place and colour as the page would ask for them: docked at the bottom edge.
  (void)shell.window(kSplashLabel)->close();
  dispatcher.dispatch("set_bar_position", Json{{"x", 0}, {"y", 5000}}, "main", [](Answer) {});
  dispatcher.dispatch("set_ui_mode", Json{{"mode", "bar"}}, "main", [](Answer) {});
  (void)shell.window(kMainLabel)->set_page_colour(Colour{0.11, 0.12, 0.15, 1});
  (void)shell.window(kMainLabel)->show();
  auto tray = Tray::create(TrayOptions{std::string(config.identity.product_name), "Afficher Zibrel Toolbar", "Quitter"},
                           LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)),
                           [&shell](const std::string& id) {
                             std::printf("%s\n", id.c_str());
                             std::fflush(stdout);
                             if (id == "quit") shell.exit(0);
                           },
                           [] {
                             std::printf("left-click\n");
                             std::fflush(stdout);
                           });
  if (!tray) {
    std::fprintf(stderr, "tray: %s\n", tray.error().c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return shell.run();
}
