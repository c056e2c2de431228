// The XDG autostart entry in a temporary configuration folder.
#include <gio/gdesktopappinfo.h>

#include <gtest/gtest.h>

#include <optional>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/system/autostart_xdg.hpp"
#include "linux/system/glib_handles.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::EnvOverride;
using testing_support::slurp;
using testing_support::TempDir;
namespace fs = std::filesystem;

struct Harness {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  Services services;
  // Owns the object that services points to by raw pointer. Being declared before the dispatcher,
  // it is destroyed after it.
  std::unique_ptr<Autostart> autostart;
  std::unique_ptr<Dispatcher> dispatcher;

  explicit Harness(std::unique_ptr<Autostart> a) : autostart(std::move(a)) {
    services.autostart = autostart.get();
    dispatcher = std::make_unique<Dispatcher>(all_commands(), shell, state, services, tasks);
  }
  // The callback writes to a local, so the queued tasks are run before returning. A command that
  // gives no answer becomes the error "no answer" instead of an empty optional.
  Answer call(std::string_view name, const Json& args = nullptr) {
    std::optional<Answer> answer;
    dispatcher->dispatch(name, args, "main", [&](Answer a) { answer = std::move(a); });
    tasks.run_all();
    return answer ? std::move(*answer) : make_error("no answer");
  }
};

// The link names the file this process runs from, which is the path the entry has to record.
std::string running_executable() { return fs::read_symlink("/proc/self/exe").string(); }

TEST(XdgAutostart, OnOnGetOffGetOffAgain) {
  TempDir dir;
  // The folder is left uncreated so that switching on has to make it, along with autostart inside
  // it.
  const fs::path config = dir / "config-not-yet-made";
  EnvOverride env{{"XDG_CONFIG_HOME", config.string()}};
  Harness h(make_xdg_autostart());
  const fs::path entry = config / "autostart" / "zibrel-toolbar.desktop";

  Answer a = h.call("set_autostart", {{"enabled", true}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), Json(nullptr));
  const std::string first = slurp(entry);
  // The newlines on both sides make the match cover the whole Exec line, so extra arguments would
  // fail it.
  EXPECT_NE(first.find("\nExec=\"" + running_executable() + "\"\n"), std::string::npos) << first;

  a = h.call("set_autostart", {{"enabled", true}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(slurp(entry), first) << "replaced by the same entry";
  EXPECT_EQ(std::distance(fs::directory_iterator(config / "autostart"), fs::directory_iterator()), 1)
      << "no temporary file left beside the entry";

  a = h.call("get_autostart");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), true);

  a = h.call("set_autostart", {{"enabled", false}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_FALSE(fs::exists(entry));
  a = h.call("get_autostart");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), false);

  // Switching off is not idempotent: with no entry to remove, the second call answers the system's
  // error text.
  a = h.call("set_autostart", {{"enabled", false}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "No such file or directory (os error 2)");
}

TEST(XdgAutostart, EntryIsValidAndRunsThePathBackEvenWithAwkwardCharacters) {
  TempDir dir;
  EnvOverride env{{"XDG_CONFIG_HOME", (dir / "cfg").string()}};
  // GIO only accepts an entry whose program exists, so the awkward path is made for real.
  const std::string awkward = (dir / "Zibrel Tool\"bar\"" / "$HOME" / "`id`" / "back\\slash" / "zibrel-toolbar").string();
  const fs::path marker = dir / "started";
  // The script writes the path it was started by, with no trailing newline, so the marker equals
  // the awkward path only if every layer of quoting was undone exactly.
  testing_support::put(awkward, "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n", true);
  Harness h(make_xdg_autostart_for(awkward));
  ASSERT_TRUE(h.call("set_autostart", {{"enabled", true}}).ok());
  const fs::path entry = dir / "cfg" / "autostart" / "zibrel-toolbar.desktop";

  const testing_support::ChildResult check =
      testing_support::run_child({"/usr/bin/desktop-file-validate", entry.string()}, {});
  EXPECT_EQ(check.exit_code, 0) << check.out;

  // Started the way a session starts its autostart entries at log-in.
  const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry.c_str()));
  ASSERT_TRUE(info);
  GError* raw = nullptr;
  const bool launched = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &raw);
  // Takes ownership once the launch has filled the raw pointer, so the error is freed even when
  // the assertion below leaves the test early.
  const GErrorPtr error(raw);
  ASSERT_TRUE(launched) << (error ? error->message : "");
  // The launch returns without waiting for the script, so the marker may not exist yet.
  ASSERT_TRUE(testing_support::wait_for_file(marker));
  EXPECT_EQ(slurp(marker), awkward);
}

// Two escapings stack. Quoting puts a backslash before a double quote, backslash, dollar or
// backtick, then the desktop file's string escaping doubles each backslash. A dollar therefore
// ends up behind two backslashes, and a single backslash becomes two, then four.
TEST(XdgAutostart, ExecValueQuotingRules) {
  EXPECT_EQ(desktop_exec_value("/usr/bin/zibrel"), "\"/usr/bin/zibrel\"");
  EXPECT_EQ(desktop_exec_value("/a b/c"), "\"/a b/c\"");
  EXPECT_EQ(desktop_exec_value("/a\"b"), "\"/a\\\\\"b\"");
  EXPECT_EQ(desktop_exec_value("/a\\b"), "\"/a\\\\\\\\b\"") << "four backslashes for one";
  EXPECT_EQ(desktop_exec_value("/a$b`c"), "\"/a\\\\$b\\\\`c\"");
  // A percent sign starts a field code in Exec, so a literal one is doubled.
  EXPECT_EQ(desktop_exec_value("/100%/x"), "\"/100%%/x\"");
  // A newline gets only the string escaping, hence a single backslash before the n.
  EXPECT_EQ(desktop_exec_value("/a\nb"), "\"/a\\nb\"");
}

}  // namespace
}  // namespace zb::linux_platform
