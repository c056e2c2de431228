// Installed applications through GIO, in a temporary XDG tree: what the desktop shows, the names
// that also find each, icons from a temporary theme, starting by identifier, and entries added at
// run time.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "linux/system/apps_gio.hpp"
#include "linux/system/glib_handles.hpp"
#include "gtk_loop_support.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using nlohmann::json;
using testing_support::put;
using testing_support::slurp;
using testing_support::TempDir;
using testing_support::wait_for_file;
namespace fs = std::filesystem;

// Every shown application whose name contains `part`, by identifier, with what else finds it
// and its icon drawn.
json names_and_icons(InstalledApps& apps, const std::string& part) {
  const Result<std::vector<InstalledApp>> r = apps.all();
  if (!r) return json{{"error", r.error()}};
  json out = json::array();
  for (InstalledApp a : r.value()) {
    if (a.name.find(part) == std::string::npos) continue;
    a.icon = apps.icon(a.id);
    json icon = nullptr;
    // The icon's size and first pixel, decoded as a page would.
    const std::string prefix = "data:image/png;base64,";
    if (a.icon.starts_with(prefix)) {
      gsize len = 0;
      const GCharPtr bytes(reinterpret_cast<gchar*>(g_base64_decode(a.icon.c_str() + prefix.size(), &len)));
      const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.get()), len, nullptr);
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
        const guchar* px = gdk_pixbuf_get_pixels(pb);
        icon = json{gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb), px[0], px[1], px[2]};
      }
    }
    json actions = json::array();
    for (const AppAction& act : a.actions) actions.push_back(json{act.id, act.name});
    out.push_back(json{a.id, a.name, icon, a.also, actions});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Waits for a condition while the main context runs, as the program's event loop would run it.
template <class F>
bool spin_until(F done, int limit_ms = 8000) {
  const gint64 until = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  while (g_get_monotonic_time() < until) {
    if (done()) return true;
    g_usleep(20000);
  }
  return done();
}

std::string entry(const std::string& name, const std::string& exec, const std::string& icon,
                  const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nIcon=" + icon + "\n" + extra;
}

// GIO reads the XDG environment once, at its first use, so the scenario runs in a fresh copy of
// this test program, which prints what it saw as one JSON object and exits before any test.
// As in the program, the searches run on a worker while GTK's loop runs on the main thread:
// the icon theme is looked up there, and GIO's notes of changed folders arrive there.
constexpr const char* kChildVar = "ZB_TEST_APPS_CHILD";
[[maybe_unused]] const bool kAppsChild = [] {
  const char* root_text = std::getenv(kChildVar);
  if (!root_text) return false;
  const fs::path root = root_text;
  gtk_init_check(nullptr, nullptr);
  const auto apps = make_gio_installed_apps(InstalledAppsOptions{"", 32});
  json out;
  testing_support::on_worker_beside_gtk_loop([&] {
    out["all"] = names_and_icons(*apps, "Zibtest");
    out["unknown_icon"] = apps->icon("zb-never-installed.desktop");
    const auto launch = [&](const std::string& id) {
      const Status s = apps->launch(id);
      return s ? json("ok") : json(s.error());
    };
    out["launch_shown"] = launch("zb-calculator.desktop");
    const auto launch_action = [&](const std::string& id, const std::string& action) {
      const Status s = apps->launch_action(id, action);
      return s ? json("ok") : json(s.error());
    };
    out["action_undeclared"] = launch_action("zb-notes.desktop", "compose");
    out["action_unknown_app"] = launch_action("zb-never-installed.desktop", "new-note");
    out["launch_hidden"] = launch("zb-hidden.desktop");
    out["launch_only_other"] = launch("zb-only-other.desktop");
    out["launch_unknown"] = launch("zb-never-installed.desktop");

    put(root / "home-data" / "applications" / "zb-later.desktop", entry("Zibtest Later", "zb-later-standin", "zb-calc"));
    out["added"] = spin_until([&] { return names_and_icons(*apps, "Later").size() == 1; });
    out["added_seen"] = names_and_icons(*apps, "Later");
    fs::remove(root / "system" / "applications" / "zb-notes.desktop");
    out["removed"] = spin_until([&] { return names_and_icons(*apps, "Notes").empty(); });
    out["launch_removed"] = launch("zb-notes.desktop");
    out["action_started"] = launch_action("zb-calculator.desktop", "scientific");
  });
  std::printf("%s", out.dump().c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

class InstalledAppsOnLinux : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path marker = dir / "started";
  fs::path action_marker = dir / "action-started";

  void write_png(const fs::path& path, int size, guint32 rgba) {
    fs::create_directories(path.parent_path());
    const GObjectPtr<GdkPixbuf> pb(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    gdk_pixbuf_fill(pb.get(), rgba);
    ASSERT_TRUE(gdk_pixbuf_save(pb.get(), path.c_str(), "png", nullptr, nullptr));
  }

  void SetUp() override {
    const fs::path sys = dir / "system";
    put(sys / "icons" / "hicolor" / "index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,48x48/apps\n\n[32x32/apps]\nSize=32\n\n[48x48/apps]\nSize=48\n");
    write_png(sys / "icons" / "hicolor" / "32x32" / "apps" / "zb-calc.png", 32, 0xFF0000FF);
    write_png(sys / "icons" / "hicolor" / "48x48" / "apps" / "zb-notes.png", 48, 0x00FF00FF);
    const fs::path a = sys / "applications";
    put(a / "zb-calculator.desktop",
        entry("Zibtest Calculator", "zb-calc-standin", "zb-calc",
              "GenericName=Adding machine\nKeywords=arithmetic;sum;\nActions=scientific;\n\n"
              "[Desktop Action scientific]\nName=Scientific Mode\nExec=zb-action-standin --mode scientific\n"));
    put(a / "zb-notes.desktop", entry("Zibtest Notes", "zb-notes-standin --new-window %U", "zb-notes"));
    put(a / "zb-hidden.desktop", entry("Zibtest Hidden", "zb-calc-standin", "zb-calc", "NoDisplay=true\n"));
    put(a / "zb-gone.desktop", entry("Zibtest Gone", "zb-calc-standin", "zb-calc", "Hidden=true\n"));
    put(a / "zb-only-other.desktop", entry("Zibtest Elsewhere", "zb-calc-standin", "zb-calc", "OnlyShowIn=OtherDesk;\n"));
    put(a / "zb-not-here.desktop", entry("Zibtest Not Here", "zb-calc-standin", "zb-calc", "NotShowIn=ZbTest;\n"));
    fs::create_directories(dir / "home-data" / "applications");
    const std::string standin = "#!/bin/sh\nPATH=/usr/bin:/bin\n{ echo \"$(basename \"$0\")\"; echo \"$#\"; } > '" +
                                marker.string() + ".tmp' && mv '" + marker.string() + ".tmp' '" + marker.string() + "'\n";
    put(dir / "bin" / "zb-action-standin",
        "#!/bin/sh\necho \"$*\" > '" + action_marker.string() + ".tmp' && mv '" + action_marker.string() + ".tmp' '" +
            action_marker.string() + "'\n",
        true);
    // GIO only lists an entry whose program is on PATH.
    for (const char* program : {"zb-calc-standin", "zb-notes-standin", "zb-later-standin"})
      put(dir / "bin" / program, standin, true);
  }

  json run() {
    fs::create_directories(dir / "home" / ".icons");
    const testing_support::ChildResult r =
        testing_support::run_child({fs::read_symlink("/proc/self/exe").string()},
                                   {{kChildVar, dir.path().string()},
                                    {"HOME", (dir / "home").string()},
                                    {"PATH", (dir / "bin").string() + ":/usr/bin:/bin"},
                                    {"XDG_DATA_HOME", (dir / "home-data").string()},
                                    {"XDG_DATA_DIRS", (dir / "system").string()},
                                    {"XDG_CONFIG_HOME", (dir / "config").string()},
                                    {"XDG_CONFIG_DIRS", (dir / "config-sys").string()},
                                    {"XDG_CURRENT_DESKTOP", "ZbTest"},
                                    {"GIO_USE_PORTALS", "0"}});
    EXPECT_EQ(r.exit_code, 0);
    const json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
  }
};

TEST_F(InstalledAppsOnLinux, ShowsWhatTheDesktopShowsRankedWithIconsAndFollowsChanges) {
  const json j = run();
  // Hidden, NoDisplay, OnlyShowIn another desktop and NotShowIn this one are never answered.
  // Each with its generic name, keywords and program's file name, which the ranking also reads.
  const json calc = json{"zb-calculator.desktop", "Zibtest Calculator", json{32, 32, 255, 0, 0},
                         json{"Adding machine", "arithmetic", "sum", "zb-calc-standin"},
                         json::array({json::array({"scientific", "Scientific Mode"})})};
  const json notes = json{"zb-notes.desktop", "Zibtest Notes", json{32, 32, 0, 255, 0}, json{"zb-notes-standin"},
                          json::array()};
  EXPECT_EQ(j["all"], (json{calc, notes})) << "a 48-pixel icon is drawn at 32";
  EXPECT_EQ(j["unknown_icon"], "");

  EXPECT_EQ(j["launch_shown"], "ok");
  ASSERT_TRUE(wait_for_file(marker));
  EXPECT_EQ(slurp(marker), "zb-calc-standin\n0\n") << "started with no argument";
  for (const char* k : {"launch_hidden", "launch_only_other", "launch_unknown", "launch_removed"})
    EXPECT_EQ(j[k], "application introuvable") << k;

  EXPECT_EQ(j["action_undeclared"], "action d'application introuvable");
  EXPECT_EQ(j["action_unknown_app"], "application introuvable");
  EXPECT_EQ(j["action_started"], "ok");
  ASSERT_TRUE(wait_for_file(action_marker));
  EXPECT_EQ(slurp(action_marker), "--mode scientific\n") << "the action's own command line, without a shell";

  EXPECT_EQ(j["added"], true);
  EXPECT_EQ(j["added_seen"][0][0], "zb-later.desktop");
  EXPECT_EQ(j["removed"], true);
}

}  // namespace
}  // namespace zb::linux_platform
