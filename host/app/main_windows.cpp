// The Windows composition root: the one place that knows which implementation stands behind
// each port on Windows.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app_state.hpp"
#include "assets.hpp"
#include "bridge/bridge_core.hpp"
#include "bridge/dispatcher.hpp"
#include "config.hpp"
#include "splash/show_main_window.hpp"
#include "windows/desktop/global_keys_win.hpp"
#include "windows/desktop/keys_sendinput.hpp"
#include "windows/shell/page_view.hpp"
#include "windows/shell/win_shell.hpp"
#include "windows/system/http_winhttp.hpp"
#include "windows/system/system_services_win.hpp"
#include "tasks/thread_task_runner.hpp"
#include "windows/system/win_text.hpp"
#include "windows/tray/tray_win.hpp"

namespace {

using namespace zb;
using namespace zb::windows_platform;

// A windowed program has no console: what goes wrong at start is told in a message box, and
// on standard error for whoever started it from one.
int refuse(const std::string& text, int code) {
  std::fprintf(stderr, "zibrel-toolbar: %s\n", text.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, widen(text).c_str(), L"Zibrel Toolbar", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const AppConfiguration& config = app_configuration();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version") {
      std::printf("%s %s\n", std::string(config.identity.app_name).c_str(), std::string(config.identity.version).c_str());
      return 0;
    }
    std::fprintf(stderr, "zibrel-toolbar: unknown option %s\n", arg.c_str());
    return 2;
  }
  use_per_monitor_scale();

  // Without an engine for the pages there is no bar to show: say so rather than start a tray
  // icon in front of nothing.
  Result<std::unique_ptr<PageViews>> views = find_page_views();
  if (!views) return refuse(views.error(), kNoPageEngineExitCode);

  auto http = make_winhttp_client();
  if (!http) return refuse("http client: " + http.error(), 1);
  AppState state(http.value());

  ThreadTaskRunner tasks;
  WinShell shell(config);
  const auto launcher = make_powershell_launcher();
  const auto opener = make_shell_url_opener();
  const auto icons = make_powershell_icon_source();
  const auto stats = make_kernel_stats_source();
  const auto autostart = make_reg_autostart();
  const auto keys = make_sendinput_key_sender();
  const auto files = make_roaming_config_files(std::string(config.identity.identifier));
  HotKeys global_keys(shell.message_window());
  Services services;
  services.launcher = launcher.get();
  services.opener = opener.get();
  services.icons = icons.get();
  services.stats = stats.get();
  services.autostart = autostart.get();
  services.keys = keys.get();
  services.files = files.get();
  services.global_keys = &global_keys;
  services.weather = weather_settings_from_environment();
  services.suggest = suggest_settings_from_environment();
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  BridgeCore bridge(dispatcher, shell, std::string(kPageOrigin), make_launch_token());
  if (Status st = shell.create_windows(views.value().get(), &bridge); !st) return refuse(st.error(), 1);

  shell.set_on_hotkey([&shell, &global_keys] {
    global_keys.pressed();
    WinWindow* bar = shell.win_window(kMainLabel);
    if (!bar) return;
    const bool was_active = GetForegroundWindow() == bar->hwnd();
    if (!was_active) (void)bar->show();
    if (bar->view())
      bar->view()->dispatch_event("zb-global-shortcut", was_active ? R"({"wasActive":true})" : R"({"wasActive":false})");
  });

  // Setup: the splash fall-back timer, then the tray.
  std::thread([&shell, &state] {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    shell.post_to_ui([&shell, &state] { show_main_window(shell, state); });
  }).detach();
  auto tray = Tray::create(TrayOptions{std::string(config.identity.product_name), "Afficher Zibrel Toolbar", "Quitter"},
                           LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)),
                           [&shell](const std::string& id) {
                             if (id == "show") bring_main_window_forward(shell);
                             else if (id == "quit") shell.exit(0);
                           },
                           [&shell] { bring_main_window_forward(shell); });
  if (!tray) return refuse(tray.error(), 1);
  const int code = shell.run();
  std::fflush(nullptr);
  // Worker threads may still be inside a request; leave without unwinding what they use.
  _exit(code);
}
