// Open windows on the test's X display with a real window manager (openbox) and real client
// windows (xterm), and one window of this process, which is never listed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"
#include "linux/desktop/windows_x11.hpp"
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
  ASSERT_EQ(found.size(), 1u) << "every word, in any order";
  const auto first_found = services::match_windows(all.value(), "FIRST", 4);
  ASSERT_EQ(first_found.size(), 1u);
  EXPECT_EQ(first_found[0].window.program, "XTerm");

  // The second xterm, mapped last, has the focus; activating the first moves it there.
  const auto active = [] {
    const std::string out = x({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const auto at = out.find("0x");
    return at == std::string::npos ? 0ull : std::stoull(out.substr(at), nullptr, 16);
  };
  ASSERT_TRUE(windows->activate(first_found[0].window.id).ok());
  EXPECT_TRUE(eventually([&] { return active() == first_found[0].window.id; })) << "the first xterm active";

  // Our own window and a made-up identifier are refused.
  GdkWindow* gdk_own = gtk_widget_get_window(own);
  const Status ours = windows->activate(gdk_x11_window_get_xid(gdk_own));
  EXPECT_FALSE(ours.ok());
  const Status bogus = windows->activate(0x1234567);
  ASSERT_FALSE(bogus.ok());
  EXPECT_EQ(bogus.error(), services::kUnknownWindow);
  gtk_widget_destroy(own);
}

// The icon theme draws an SVG's text with a font thread of its own that keeps what it loaded,
// so the drawing of a program's icon is looked at in a fresh copy of this test program: when
// the variable below holds a window's id, the copy prints that window's icon, a line, and the
// icon of xterm's application entry, and exits before any test starts.
constexpr const char* kWindowIconChildVar = "ZB_TEST_WINDOW_ICON_CHILD";
[[maybe_unused]] const bool kWindowIconChild = [] {
  const char* id = std::getenv(kWindowIconChildVar);
  if (!id) return false;
  gtk_init_check(nullptr, nullptr);
  // This thread holds GTK's loop's context, as GTK's thread does: the theme is asked at once.
  g_main_context_acquire(nullptr);
  const auto windows = make_x11_open_windows();
  const std::string window_icon = windows ? windows->icon(std::stoull(id)) : "no windows";
  // Asked again: kept, the same.
  const bool same = windows && windows->icon(std::stoull(id)) == window_icon;
  const GObjectPtr<GAppInfo> entry(G_APP_INFO(g_desktop_app_info_new("debian-xterm.desktop")));
  const std::string entry_icon =
      entry ? icon_data_url_for_gicon(g_app_info_get_icon(entry.get()), {}).value_or("none") : "no entry";
  std::printf("%s\n%s", window_icon.c_str(), same ? entry_icon.c_str() : "asked again: another");
  std::fflush(stdout);
  std::_Exit(0);
}();

// A client window of a small GTK program with a one-colour icon of the given size.
Background gtk_client(const std::string& title, const std::string& icon_size) {
  return Background({"/usr/bin/python3", "-c",
                     "import sys, gi\n"
                     "gi.require_version('Gtk', '3.0')\n"
                     "from gi.repository import Gtk, GdkPixbuf\n"
                     "w = Gtk.Window(title=sys.argv[1])\n"
                     "n = int(sys.argv[2])\n"
                     "p = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, n, n)\n"
                     "p.fill(0xc81e3cff)\n"
                     "w.set_icon(p)\n"
                     "w.show_all()\n"
                     "Gtk.main()\n",
                     title, icon_size});
}

// The PNG a data URL holds, decoded.
GObjectPtr<GdkPixbuf> decoded(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  if (!url.starts_with(prefix)) return nullptr;
  gsize length = 0;
  const GCharPtr bytes(reinterpret_cast<gchar*>(g_base64_decode(url.c_str() + prefix.size(), &length)));
  const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  const bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.get()), length, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!ok || !closed) return nullptr;
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader.get()))));
}

TEST(X11OpenWindows, AWindowsIconIsItsOwnScaledToTheRowElseItsProgramsByItsClass) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  Background wm({"openbox", "--sm-disable"});
  ASSERT_TRUE(wm.started());
  ASSERT_TRUE(eventually([] { return x({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; }));
  Background large = gtk_client("zibrel large icon", "48");
  Background small = gtk_client("zibrel small icon", "16");
  Background term({"xterm", "-title", "zibrel plain terminal", "-e", "sleep", "60"});
  const auto windows = make_x11_open_windows();
  ASSERT_NE(windows, nullptr);
  std::map<std::string, std::uint64_t> ids;
  ASSERT_TRUE(eventually([&] {
    if (auto all = windows->list(); all)
      for (const OpenWindow& w : all.value()) ids[w.title] = w.id;
    return ids.size() >= 3;
  })) << "the three windows listed";

  // Its own icon, the 48-pixel one scaled down and the 16-pixel one up, colours kept.
  for (const char* title : {"zibrel large icon", "zibrel small icon"}) {
    const GObjectPtr<GdkPixbuf> icon = decoded(windows->icon(ids.at(title)));
    ASSERT_NE(icon, nullptr) << title;
    EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 32) << title;
    EXPECT_EQ(gdk_pixbuf_get_height(icon.get()), 32) << title;
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon.get()));
    const guchar* px = gdk_pixbuf_get_pixels(icon.get()) + 16 * gdk_pixbuf_get_rowstride(icon.get()) + 16 * 4;
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{0xc8, 0x1e, 0x3c, 0xff})) << title;
  }
  // Without an icon of its own (xterm draws none): the icon of the application entry its class
  // names, as the applications' rows draw it.
  const testing_support::ChildResult r =
      testing_support::run_child({std::filesystem::read_symlink("/proc/self/exe").string()},
                                 {{kWindowIconChildVar, std::to_string(ids.at("zibrel plain terminal"))}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string::size_type nl = r.out.find('\n');
  ASSERT_NE(nl, std::string::npos) << r.out;
  EXPECT_TRUE(r.out.starts_with("data:image/png;base64,")) << r.out;
  EXPECT_EQ(r.out.substr(0, nl), r.out.substr(nl + 1)) << "the window's icon is its application entry's";
  EXPECT_EQ(windows->icon(0x1234567), "") << "a window that is not there has none";
}

}  // namespace
}  // namespace zb::linux_platform
