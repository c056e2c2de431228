// The composition root: the one place that knows which implementation stands behind each port.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "assets.hpp"
#include "bridge/bridge_core.hpp"
#include "bridge/dispatcher.hpp"
#include "config.hpp"
#include "linux/system/apps_gio.hpp"
#include "linux/system/autostart_xdg.hpp"
#include "linux/answers/calculator_module.hpp"
#include "linux/answers/clipboard_gtk.hpp"
#include "linux/system/config_files_linux.hpp"
#include "ranking/choices.hpp"
#include "linux/shell/favicon_scheme.hpp"
#include "linux/answers/files_index.hpp"
#include "linux/answers/files_recent.hpp"
#include "linux/desktop/global_keys_instance.hpp"
#include "linux/desktop/global_keys_x11.hpp"
#include "linux/shell/gtk_shell.hpp"
#include "linux/system/http_curl.hpp"
#include "linux/system/icons_linux.hpp"
#include "linux/desktop/keys_wayland.hpp"
#include "linux/desktop/keys_xtest.hpp"
#include "linux/shell/layer_shell_wayland.hpp"
#include "linux/system/launcher_linux.hpp"
#include "linux/system/opener_gio.hpp"
#include "linux/system/paths_linux.hpp"
#include "linux/system/public_names.hpp"
#include "linux/answers/session_confirm_gtk.hpp"
#include "linux/answers/session_dbus.hpp"
#include "linux/system/stats_procfs.hpp"
#include "tasks/thread_task_runner.hpp"
#include "linux/tray/tray_linux.hpp"
#include "linux/shell/web_sandbox.hpp"
#include "linux/desktop/windows_wayland.hpp"
#include "linux/desktop/windows_x11.hpp"
#include "services/favicons.hpp"
#include "splash/show_main_window.hpp"

namespace {

using namespace zb;
using namespace zb::linux_platform;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "zibrel-toolbar: %s\n", message.c_str());
  std::exit(1);
}

struct CommandLine {
  bool automation = false;
  bool verbose = false;
  bool require_sandbox = false;
  // What this start asks of the bar; handed to the running one when there is one.
  BarRequest request = BarRequest::Start;
};

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  const AppIdentity& id = app_configuration().identity;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version") {
      std::printf("%s %s\n", std::string(id.app_name).c_str(), std::string(id.version).c_str());
      std::exit(0);
    } else if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: %s [--toggle | --show | --hide] [--verbose]\n\n%s\n\n"
          "One bar runs per session; a later start hands its request to it and ends.\n\n"
          "  --toggle           as the global shortcut: show the bar with the cursor in its\n"
          "                     search box, or give the keyboard back when the box has it\n"
          "  --show             show the bar\n"
          "  --hide             hide the bar\n"
          "  --verbose          log more on standard error\n"
          "  --require-sandbox  refuse to start when the web process sandbox cannot run\n"
          "  --automation       let WebKitWebDriver drive the pages (tests only)\n"
          "  --version          print the version and exit\n",
          std::string(id.app_name).c_str(), std::string(id.description).c_str());
      std::exit(0);
    } else if (arg == "--automation") {
      cl.automation = true;
    } else if (arg == "--verbose") {
      cl.verbose = true;
    } else if (arg == "--require-sandbox") {
      cl.require_sandbox = true;
    } else if (arg == "--toggle" || arg == "--show" || arg == "--hide") {
      cl.request = *bar_request_named(std::string_view(arg).substr(2));
    } else {
      std::fprintf(stderr, "zibrel-toolbar: unknown option %s (see --help)\n", arg.c_str());
      std::exit(2);
    }
  }
  return cl;
}

// Variables that open WebKit's remote inspector (and widen its sandbox for debugging) to
// anyone who can reach the port: honoured only when a test driver is to attach.
constexpr const char* kInspectorVariables[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER",
                                               "WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX"};

}  // namespace

int main(int argc, char** argv) {
  const CommandLine cl = parse_command_line(argc, argv);
  // Without the sandbox the web process runs with the person's own rights; who asked for it
  // gets no bar rather than a bar without it. ZB_REQUIRE_SANDBOX=1 asks the same from a
  // desktop entry or a session's environment.
  const char* require = std::getenv("ZB_REQUIRE_SANDBOX");
  if (cl.require_sandbox || (require && std::string_view(require) == "1"))
    if (const std::optional<std::string> reason = web_sandbox_unavailable_reason())
      fatal("the web process sandbox cannot run here (" + *reason + "); not starting without it");
  // Before any thread starts and before WebKit reads them; the programs we start inherit the
  // cleaned environment too.
  if (!cl.automation)
    for (const char* name : kInspectorVariables) unsetenv(name);
  // One bar per session: a later start hands over its request, with the launcher's token (or,
  // from a terminal on X11, the display's time now, which is what the launcher would have given).
  const std::string identifier(app_configuration().identity.identifier);
  InstanceClaim claim = claim_running_bar(identifier);
  if (claim.outcome == InstanceClaim::Outcome::Elsewhere) {
    std::string token = launcher_activation_token();
    if (token.empty() && cl.request != BarRequest::Hide) token = x11_start_token();
    if (const Status handed = hand_to_running_bar(identifier, cl.request, token); !handed)
      fatal("the running bar did not take the request: " + handed.error());
    if (cl.verbose) std::fprintf(stderr, "zibrel-toolbar: handed \"%s\" to the running bar\n",
                                 std::string(bar_request_name(cl.request)).c_str());
    std::exit(0);
  }
  if (claim.outcome == InstanceClaim::Outcome::NoBus)
    std::fprintf(stderr, "zibrel-toolbar: no session bus (%s); a later start opens another bar\n",
                 claim.detail.c_str());
  if (cl.request == BarRequest::Hide) {
    std::fprintf(stderr, "zibrel-toolbar: no bar is running; nothing to hide\n");
    std::exit(0);
  }
  // Placing and keeping the bar above others needs X11 or a compositor with layer-shell; the
  // choice restricts GDK only, so programs and browsers we start keep the session's own backend.
  const std::string backend = choose_display_backend();
  if (!gtk_init_check(&argc, &argv)) fatal("cannot open the display");
  // GTK has taken DESKTOP_STARTUP_ID for the first window; a used token is not for the programs
  // the bar starts.
  unsetenv("XDG_ACTIVATION_TOKEN");
  unsetenv("DESKTOP_STARTUP_ID");
  const bool layer_shell = layer_shell_in_use();

  const AppConfiguration& config = app_configuration();

  auto http = make_curl_http_client();
  if (!http) fatal("http client");
  AppState state(http.value());

  ShellOptions options;
  options.automation = cl.automation;
  options.verbose = cl.verbose;
  const std::string data_home = xdg_home("XDG_DATA_HOME", "/.local/share");
  const std::string cache_home = xdg_home("XDG_CACHE_HOME", "/.cache");
  if (data_home.empty() || cache_home.empty()) fatal("no home directory");
  options.data_dir = data_home + "/" + identifier + "/webview";
  options.cache_dir = cache_home + "/" + identifier + "/webview";
  // Made before WebKit makes them with the umask's rights: local storage and the history are the
  // person's alone.
  const std::string config_home = xdg_home("XDG_CONFIG_HOME", "/.config");
  for (const std::string& dir : {options.data_dir, options.cache_dir, cache_home + "/" + identifier + "/favicons",
                                 config_home + "/" + identifier, data_home + "/" + identifier,
                                 cache_home + "/" + identifier})
    if (Status st = make_private_dirs(dir); !st) std::fprintf(stderr, "zibrel-toolbar: %s\n", st.error().c_str());

  ThreadTaskRunner tasks;
  GtkShell shell(config, embedded_assets(), options);
  const auto launcher = make_linux_app_launcher();
  const auto opener = make_gio_url_opener();
  // The desktop's icon theme, followed by GTK as the desktop changes it.
  const IconSourceOptions icon_options;
  const auto icons = make_linux_icon_source(icon_options);
  const auto apps = make_gio_installed_apps(InstalledAppsOptions{icon_options.icon_theme});
  const auto stats = make_procfs_stats_source();
  const auto autostart = make_xdg_autostart();
  const auto keys = native_wayland() ? make_wayland_key_sender() : make_xtest_key_sender();
  const auto files = make_linux_config_files();
  const auto global_keys = make_global_keys();
  // Opens its library at the first calculation typed, not here.
  const auto calculator = make_module_calculator(default_calc_module_paths());
  const auto clipboard = make_gtk_clipboard();
  const auto session = make_dbus_session_control(make_gtk_session_confirm());
  // Natively on Wayland only where the compositor lists its toplevels; our own windows carry
  // GTK's app id, the program's name.
  const char* own_app_id = g_get_prgname();
  const auto windows =
      native_wayland() ? make_wayland_open_windows(own_app_id ? own_app_id : "") : make_x11_open_windows();
  const auto found_files = make_linux_file_finder();
  // Connects to the desktop's file index at the first file search, where one runs.
  const auto file_index = make_tracker_file_index();
  Services services;
  services.launcher = launcher.get();
  services.opener = opener.get();
  services.icons = icons.get();
  services.stats = stats.get();
  services.autostart = autostart.get();
  services.keys = keys.get();
  services.files = files.get();
  services.apps = apps.get();
  services.global_keys = global_keys.get();
  services.calculator = calculator.get();
  services.clipboard = clipboard.get();
  services.session = session.get();
  services.windows = windows.get();
  services.found_files = found_files.get();
  services.file_index = file_index.get();
  ranking::ChoiceMemory choices(files.get());
  services.choices = &choices;
  services.weather = weather_settings_from_environment();
  services.suggest = suggest_settings_from_environment();
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  // Site icons: $ZB_FAVICON_BASE stands in for the icon services when set (tests point it at a
  // server on the loopback interface).
  FaviconSettings favicon_settings;
  if (const char* base = std::getenv("ZB_FAVICON_BASE"); base && *base) favicon_settings.base_url = base;
  favicon_settings.cache_dir = cache_home + "/" + identifier + "/favicons";
  favicon_settings.public_name = is_public_site_name;
  services::FaviconStore favicons(favicon_settings, *files, state);
  serve_favicons(favicons, shell, tasks);
  BridgeCore bridge(dispatcher, shell, kOrigin, make_launch_token());
  const auto started = std::chrono::steady_clock::now();
  bridge.set_log(
      [started](const std::string& line) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "zibrel-toolbar: [+%lld ms] %s\n", static_cast<long long>(ms), line.c_str());
      },
      cl.verbose);
  shell.create_windows(bridge);

  // The global shortcut brings the bar forward; the page then puts the cursor in the search box,
  // or, when the bar already had the keyboard, sends it back ("return_focus").
  const auto press = [&shell, keys = global_keys.get(), verbose = cl.verbose](std::uint32_t time) {
    auto* bar = dynamic_cast<GtkWindowHandle*>(shell.window(kMainLabel));
    if (!bar || !bar->alive()) return;
    const bool was_active = keys->is_active(bar->gtk_window());
    if (verbose)
      std::fprintf(stderr, "zibrel-toolbar: global shortcut pressed (event time %u); the bar was %s\n", time,
                   was_active ? "active" : "not active");
    if (!was_active) {
      (void)bar->show();
      keys->activate(bar->gtk_window(), time);
      bar->ask_for_keyboard(time);
    }
    shell.dispatch_page_event(std::string(kMainLabel), "zb-global-shortcut",
                              was_active ? R"({"wasActive":true})" : R"({"wasActive":false})");
  };
  global_keys->set_on_press(press);

  // Later starts. Only one that brings an activation token (the person's own start, judged by
  // the window manager) may take the keyboard; without one the bar is shown and the keyboard
  // stays where it is, and the toggle's second half, giving the keyboard back, needs none.
  if (claim.bar)
    claim.bar->set_handler([&shell, press, keys = global_keys.get(), verbose = cl.verbose](BarRequest request,
                                                                                           const std::string& token) {
      auto* bar = dynamic_cast<GtkWindowHandle*>(shell.window(kMainLabel));
      if (!bar || !bar->alive()) return;
      GtkWindow* window = bar->gtk_window();
      const bool vouched = token_counts_for(window, token);
      if (verbose)
        std::fprintf(stderr, "zibrel-toolbar: a later start asks \"%s\" (%s)\n",
                     std::string(bar_request_name(request)).c_str(),
                     vouched ? "with an activation token" : "without an activation token");
      if (request == BarRequest::Hide) {
        (void)bar->hide();
        return;
      }
      const bool active = keys->is_active(window);
      if (vouched) use_activation_token(window, token);
      const std::uint32_t time = vouched ? activation_token_time(token) : 0;
      if (request == BarRequest::Toggle && (vouched || active)) {
        press(time);
      } else if (vouched && !active) {
        press(time);
      } else if (vouched) {
        shell.dispatch_page_event(std::string(kMainLabel), "zb-global-shortcut", R"({"wasActive":false})");
      } else if (!active) {
        (void)bar->show_without_focus();
      }
    });

  // Setup: the splash fall-back timer, then the tray.
  std::thread([&shell, &state] {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    shell.post_to_ui([&shell, &state] { show_main_window(shell, state); });
  }).detach();

  auto tray = Tray::create(
      TrayOptions{"main-tray", std::string(config.identity.product_name), "Afficher Zibrel Toolbar", "Quitter"},
      default_window_icon(),
      [&shell](const std::string& id, MenuOrigin origin) {
        // Over the bus, "show" leaves the keyboard where the person types: the tray host is
        // heard only for the menu it asked for, but the bus carries no proof of a person.
        if (id == "show" && origin == MenuOrigin::Bus) show_main_window_without_focus(shell);
        else if (id == "show") bring_main_window_forward(shell);
        else if (id == "quit") shell.exit(0);
      },
      [&shell] { bring_main_window_forward(shell); });
  if (!tray) fatal(tray.error());

  std::fprintf(stderr, "zibrel-toolbar %s: started (tray: %s; windows: %s%s)\n",
               std::string(config.identity.version).c_str(), tray.value()->kind(),
               layer_shell ? "Wayland layer surfaces" : "X11", cl.automation ? ", automation" : "");
  if (cl.verbose) std::fprintf(stderr, "zibrel-toolbar: display backend: %s\n", backend.c_str());
  const int code = shell.run();
  // Worker threads may still be inside a request; leave without unwinding what they use.
  std::fflush(nullptr);
  std::_Exit(code);
}
