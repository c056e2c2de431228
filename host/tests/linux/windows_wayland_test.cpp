// Open windows natively on Wayland: a real headless sway (software rendering) with real GTK
// client windows, read and activated through its foreign-toplevel management protocol; and a
// bare compositor that offers no such protocol, where there are no rows.
#include <grp.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-server.h>

#include <gio/gdesktopappinfo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"
#include "linux/desktop/windows_wayland.hpp"
#include "services/window_match.hpp"
#include "services_test_support.hpp"

extern char** environ;

namespace zb::linux_platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

template <class F>
bool eventually(F&& f, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// WAYLAND_DISPLAY (and the runtime folder) for the making of the windows' source only, so GTK in
// this process keeps to the X server of the test.
class WaylandEnv {
 public:
  WaylandEnv(const std::string& display, const std::string& runtime) {
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
      if (const char* v = std::getenv(name)) saved_[name] = v;
    setenv("WAYLAND_DISPLAY", display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ~WaylandEnv() {
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
      if (const auto kept = saved_.find(name); kept != saved_.end())
        setenv(name, kept->second.c_str(), 1);
      else
        unsetenv(name);
    }
  }
  WaylandEnv(const WaylandEnv&) = delete;
  WaylandEnv& operator=(const WaylandEnv&) = delete;

 private:
  std::map<std::string, std::string> saved_;
};

std::unique_ptr<OpenWindows> open_windows_of(const std::string& display, const std::string& runtime,
                                             const std::string& own_app_id) {
  const WaylandEnv env(display, runtime);
  return make_wayland_open_windows(own_app_id);
}

// A headless sway of its own. sway refuses to run as root: under root (as in CI) it and its
// clients run as an unprivileged user, as the end-to-end suites' sessions do.
class Sway {
 public:
  Sway() {
    std::string templ = (fs::temp_directory_path() / "zb-sway-XXXXXX").string();
    if (!mkdtemp(templ.data())) return;
    dir_ = templ;
    chmod(dir_.c_str(), 0755);
    runtime_ = dir_ / "run";
    fs::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    fs::create_directory(dir_ / "home");
    std::ofstream(dir_ / "config") << "output HEADLESS-1 mode 1280x720 position 0 0\n"
                                      "default_border none\nxwayland disable\n";
    if (geteuid() == 0 && !become_user()) return;
    env_ = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
            {"HOME", (dir_ / "home").string()},
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"WLR_BACKENDS", "headless"},
            {"WLR_LIBINPUT_NO_DEVICES", "1"},
            {"WLR_RENDERER", "pixman"}};
    if (spawn({"sway", "-c", (dir_ / "config").string()}) < 0) return;
    const auto socket_named = [&](const std::string& prefix) -> std::optional<fs::path> {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(runtime_, ec))
        if (e.path().filename().string().starts_with(prefix) && !e.path().filename().string().ends_with(".lock"))
          return e.path();
      return std::nullopt;
    };
    std::optional<fs::path> ipc;
    if (!eventually([&] { return (display_ = socket_named("wayland-")) && (ipc = socket_named("sway-ipc.")); })) return;
    env_["WAYLAND_DISPLAY"] = display_->string();
    env_["SWAYSOCK"] = ipc->string();
    ready_ = eventually([&] { return tree().is_object(); });
  }
  ~Sway() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) stop(*it);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  bool ready() const { return ready_; }
  std::string display() const { return display_ ? display_->string() : std::string(); }
  std::string runtime() const { return runtime_.string(); }

  /// Starts a program in the session, as its user; ended with the session or by stop().
  pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> env = env_;
    for (const auto& [k, v] : extra) env[k] = v;
    std::vector<std::string> env_text, argv_copy = argv;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (user_) {
        if (setgroups(0, nullptr) != 0 || setgid(user_->pw_gid) != 0 || setuid(user_->pw_uid) != 0) _exit(126);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
    if (pid > 0) children_.push_back(pid);
    return pid;
  }

  void stop(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  /// sway's tree of containers, or null while it does not answer.
  json tree() {
    std::map<std::string, std::string> env = {{"SWAYSOCK", env_["SWAYSOCK"]}};
    const testing_support::ChildResult r = testing_support::run_child({"/usr/bin/swaymsg", "--raw", "-t", "get_tree"}, env);
    if (r.exit_code != 0) return nullptr;
    return json::parse(r.out, nullptr, false);
  }

  /// The name (title) of the container sway has focused, empty for none.
  std::string focused() {
    std::string name;
    const auto walk = [&](const auto& self, const json& node) -> void {
      if (node.value("focused", false) && node.contains("name") && node["name"].is_string()) name = node["name"];
      for (const char* kids : {"nodes", "floating_nodes"})
        if (node.contains(kids))
          for (const json& child : node[kids]) self(self, child);
    };
    walk(walk, tree());
    return name;
  }

 private:
  bool become_user() {
    constexpr const char* kUser = "zb-wayland";
    if (!getpwnam(kUser))
      testing_support::run_child({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser}, {});
    const passwd* pw = getpwnam(kUser);
    if (!pw) return false;
    user_ = *pw;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (lchown(e.path().c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
    return lchown(dir_.c_str(), pw->pw_uid, pw->pw_gid) == 0;
  }

  fs::path dir_, runtime_;
  std::optional<fs::path> display_;
  std::optional<passwd> user_;
  std::map<std::string, std::string> env_;
  std::vector<pid_t> children_;
  bool ready_ = false;
};

// A GTK window of the given title whose program names itself `app_id` (GTK's app id on
// Wayland is the program's name); SIGUSR1 changes its title to `retitle`.
pid_t client(Sway& sway, const std::string& title, const std::string& app_id, const std::string& retitle = "") {
  return sway.spawn({"/usr/bin/python3", "-c",
                     "import signal, sys, gi\n"
                     "from gi.repository import GLib\n"
                     "GLib.set_prgname(sys.argv[2])\n"
                     "gi.require_version('Gtk', '3.0')\n"
                     "from gi.repository import Gtk\n"
                     "w = Gtk.Window(title=sys.argv[1])\n"
                     "w.connect('destroy', Gtk.main_quit)\n"
                     "GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: w.set_title(sys.argv[3]) or True)\n"
                     "w.show_all()\n"
                     "Gtk.main()\n",
                     title, app_id, retitle},
                    {{"GDK_BACKEND", "wayland"}});
}

std::map<std::string, OpenWindow> by_title(OpenWindows& windows) {
  std::map<std::string, OpenWindow> out;
  if (auto all = windows.list(); all)
    for (const OpenWindow& w : all.value()) out.emplace(w.title, w);
  return out;
}

std::vector<std::string> titles(OpenWindows& windows) {
  std::vector<std::string> out;
  for (const auto& [title, w] : by_title(windows)) out.push_back(title);
  return out;
}

TEST(WaylandOpenWindows, ListsSwaysWindowsButNotOursFollowsThemAndActivatesTheChosenOne) {
  Sway sway;
  ASSERT_TRUE(sway.ready()) << "headless sway did not start";
  // UTF-8 titles, and app ids as the programs give them.
  const pid_t first_pid = client(sway, "Fenêtre une — zb", "org.example.ZbFirst", "Fenêtre une, renommée");
  const pid_t second = client(sway, "Window two zb", "zb-second");
  // One of the program's own, by its app id.
  client(sway, "Settings of ours", "zb-own-program");
  ASSERT_TRUE(eventually([&] {
    const std::string tree = sway.tree().dump();
    for (const char* title : {"Fenêtre une — zb", "Window two zb", "Settings of ours"})
      if (tree.find(json(title).dump()) == std::string::npos) return false;
    return true;
  })) << sway.tree().dump();

  // Made after the windows opened: those open at the start are listed at once.
  const auto windows = open_windows_of(sway.display(), sway.runtime(), "zb-own-program");
  ASSERT_NE(windows, nullptr);
  std::map<std::string, OpenWindow> seen = by_title(*windows);
  ASSERT_EQ(titles(*windows), (std::vector<std::string>{"Fenêtre une — zb", "Window two zb"}));
  const OpenWindow first = seen.at("Fenêtre une — zb");
  EXPECT_EQ(first.program, "org.example.ZbFirst");
  EXPECT_EQ(seen.at("Window two zb").program, "zb-second");
  EXPECT_NE(first.id, seen.at("Window two zb").id);

  // A window opened later is listed too; the newest one has the focus.
  client(sway, "Window three zb", "zb-third");
  ASSERT_TRUE(eventually([&] { return by_title(*windows).contains("Window three zb"); })) << testing::PrintToString(titles(*windows));
  ASSERT_TRUE(eventually([&] { return sway.focused() == "Window three zb"; })) << sway.focused();

  // Activated: sway gives it the focus.
  ASSERT_TRUE(windows->activate(first.id));
  EXPECT_TRUE(eventually([&] { return sway.focused() == "Fenêtre une — zb"; })) << sway.focused();
  ASSERT_TRUE(windows->activate(by_title(*windows).at("Window two zb").id));
  EXPECT_TRUE(eventually([&] { return sway.focused() == "Window two zb"; })) << sway.focused();

  // A new title follows under the same id.
  ASSERT_EQ(kill(first_pid, SIGUSR1), 0);
  ASSERT_TRUE(eventually([&] { return by_title(*windows).contains("Fenêtre une, renommée"); }))
      << testing::PrintToString(titles(*windows));
  EXPECT_EQ(by_title(*windows).at("Fenêtre une, renommée").id, first.id);
  EXPECT_FALSE(by_title(*windows).contains("Fenêtre une — zb"));

  // A window closed leaves the list, and its id activates nothing.
  const std::uint64_t second_id = by_title(*windows).at("Window two zb").id;
  sway.stop(second);
  ASSERT_TRUE(eventually([&] { return !by_title(*windows).contains("Window two zb"); }))
      << testing::PrintToString(titles(*windows));
  const zb::Status gone = windows->activate(second_id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), services::kUnknownWindow);
  EXPECT_FALSE(windows->activate(0));
  EXPECT_EQ(titles(*windows), (std::vector<std::string>{"Fenêtre une, renommée", "Window three zb"}))
      << "the program's own window is never listed";
}

// A compositor that answers but offers no foreign-toplevel manager (only the core globals).
class BareCompositor {
 public:
  explicit BareCompositor(const fs::path& runtime) {
    display_ = wl_display_create();
    const std::string name = (runtime / "wayland-bare").string();
    if (!display_ || wl_display_add_socket(display_, name.c_str()) != 0) return;
    socket_ = name;
    thread_ = std::thread([this] { wl_display_run(display_); });
  }
  ~BareCompositor() {
    if (thread_.joinable()) {
      wl_display_terminate(display_);
      thread_.join();
    }
    if (display_) wl_display_destroy(display_);
  }
  BareCompositor(const BareCompositor&) = delete;
  BareCompositor& operator=(const BareCompositor&) = delete;
  const std::string& socket() const { return socket_; }

 private:
  wl_display* display_ = nullptr;
  std::string socket_;
  std::thread thread_;
};

TEST(WaylandOpenWindows, NoneWhereTheCompositorOffersNoToplevelListOrCannotBeReached) {
  const testing_support::TempDir dir;
  const fs::path runtime = dir.path() / "run";
  fs::create_directory(runtime);
  chmod(runtime.c_str(), 0700);
  {
    const BareCompositor bare(runtime);
    ASSERT_FALSE(bare.socket().empty());
    EXPECT_EQ(open_windows_of(bare.socket(), runtime.string(), "zb-own-program"), nullptr);
  }
  EXPECT_EQ(open_windows_of((runtime / "wayland-none").string(), runtime.string(), "zb-own-program"), nullptr);
}

// The icons are read in a child process that ends at once, as the X11 windows' test does:
// GTK's fonts, set up for the icon theme, are never freed, and this process stays clean.
constexpr const char* kIconChildVar = "ZB_TEST_WAYLAND_ICON_CHILD";
[[maybe_unused]] const bool kIconChild = [] {
  const char* where = std::getenv(kIconChildVar);
  if (!where) return false;
  const std::string text = where;
  const std::string::size_type tab = text.find('\t');
  gtk_init_check(nullptr, nullptr);
  // This thread holds GTK's loop's context, as GTK's thread does: the theme is asked at once.
  g_main_context_acquire(nullptr);
  const auto windows = open_windows_of(text.substr(0, tab), text.substr(tab + 1), "zb-own-program");
  std::map<std::string, OpenWindow> seen;
  if (windows) eventually([&] { return (seen = by_title(*windows)).size() == 2; });
  if (seen.size() != 2) {
    std::printf("windows not listed");
    std::fflush(stdout);
    std::_Exit(1);
  }
  const GObjectPtr<GAppInfo> entry(G_APP_INFO(g_desktop_app_info_new("debian-xterm.desktop")));
  const std::string terminal = windows->icon(seen.at("A terminal zb").id);
  std::printf("%s\n%s\n%s\n%s\n%s", terminal.c_str(),
              entry ? icon_data_url_for_gicon(g_app_info_get_icon(entry.get()), {}).value_or("none").c_str() : "no entry",
              windows->icon(seen.at("A terminal zb").id) == terminal ? "same" : "another",
              windows->icon(seen.at("Nothing installed zb").id).c_str(), windows->icon(0).c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type from = 0;
  for (std::string::size_type nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(text.substr(from, nl - from));
  out.push_back(text.substr(from));
  return out;
}

TEST(WaylandOpenWindows, AWindowsIconIsThatOfTheApplicationItsAppIdNames) {
  Sway sway;
  ASSERT_TRUE(sway.ready()) << "headless sway did not start";
  client(sway, "A terminal zb", "debian-xterm");
  client(sway, "Nothing installed zb", "zb-not-installed");
  const testing_support::ChildResult r = testing_support::run_child(
      {fs::read_symlink("/proc/self/exe").string()}, {{kIconChildVar, sway.display() + "\t" + sway.runtime()}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), 5u) << r.out;
  EXPECT_TRUE(got[0].starts_with("data:image/png;base64,")) << got[0];
  EXPECT_EQ(got[0], got[1]) << "the window's icon is that of the application entry its app id names";
  EXPECT_EQ(got[2], "same") << "asked again";
  EXPECT_EQ(got[3], "") << "no application of that name: no icon";
  EXPECT_EQ(got[4], "") << "a window that is not there has none";
}

}  // namespace
}  // namespace zb::linux_platform
