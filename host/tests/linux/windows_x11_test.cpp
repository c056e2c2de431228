// Open windows on the test's X display with a real window manager (openbox) and real client
// windows (xterm), and one window of this process, which is never listed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "linux/windows_x11.hpp"
#include "services/window_match.hpp"
#include "services_test_support.hpp"
// Last: Xlib defines None and Status as macros.
#include <gdk/gdkx.h>
#undef Status

extern char** environ;

namespace zb::linux_platform {
namespace {

// A program started in the background and ended (by its id) when the test ends.
class Background {
 public:
  explicit Background(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::string x(const std::vector<std::string>& argv) { return testing_support::run_child(argv, {}).out; }

template <class F>
bool eventually(F&& f, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    // GTK's own window needs the loop to be mapped and to answer the window manager.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::vector<std::string> titles(OpenWindows& windows) {
  std::vector<std::string> out;
  if (auto all = windows.list(); all)
    for (const OpenWindow& w : all.value()) out.push_back(w.title);
  return out;
}

TEST(X11OpenWindows, ListsClientWindowsButNotOursAndActivatesTheChosenOne) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  Background wm({"openbox", "--sm-disable"});
  ASSERT_TRUE(wm.started());
  ASSERT_TRUE(eventually([] { return x({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; }));

  GtkWidget* own = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(own), "zibrel own window");
  gtk_widget_show(own);
  Background first({"xterm", "-title", "zibrel first terminal", "-e", "sleep", "60"});
  Background second({"xterm", "-title", "zibrel second terminal", "-e", "sleep", "60"});

  const auto windows = make_x11_open_windows();
  ASSERT_NE(windows, nullptr);
  ASSERT_TRUE(eventually([&] {
    const auto t = titles(*windows);
    return std::count(t.begin(), t.end(), "zibrel first terminal") == 1 &&
           std::count(t.begin(), t.end(), "zibrel second terminal") == 1;
  })) << "both xterms listed";
  // Our own window is managed by then too (it was shown first), yet never listed.
  ASSERT_TRUE(eventually([] { return x({"/usr/bin/xdotool", "search", "--name", "zibrel own window"}).size() > 1; }));
  const auto listed = titles(*windows);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "zibrel own window"), 0);

  const auto all = windows->list();
  ASSERT_TRUE(all.ok());
  const auto found = services::match_windows(all.value(), "terminal first", 4);
  ASSERT_EQ(found.size(), 0u) << "the words must appear in their order";
  const auto first_found = services::match_windows(all.value(), "FIRST", 4);
  ASSERT_EQ(first_found.size(), 1u);
  EXPECT_EQ(first_found[0].program, "XTerm");

  // The second xterm, mapped last, has the focus; activating the first moves it there.
  const auto active = [] {
    const std::string out = x({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const auto at = out.find("0x");
    return at == std::string::npos ? 0ull : std::stoull(out.substr(at), nullptr, 16);
  };
  ASSERT_TRUE(windows->activate(first_found[0].id).ok());
  EXPECT_TRUE(eventually([&] { return active() == first_found[0].id; })) << "the first xterm active";

  // Our own window and a made-up identifier are refused.
  GdkWindow* gdk_own = gtk_widget_get_window(own);
  const Status ours = windows->activate(gdk_x11_window_get_xid(gdk_own));
  EXPECT_FALSE(ours.ok());
  const Status bogus = windows->activate(0x1234567);
  ASSERT_FALSE(bogus.ok());
  EXPECT_EQ(bogus.error(), services::kUnknownWindow);
  gtk_widget_destroy(own);
}

}  // namespace
}  // namespace zb::linux_platform
