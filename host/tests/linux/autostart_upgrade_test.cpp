// The start-at-login entry after the program's file was replaced or removed while it runs: the
// kernel then names the running executable "<path> (deleted)", a path no session can start.
#include <gtest/gtest.h>

#include <cstdio>

#include "linux/system/autostart_xdg.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::EnvOverride;
using testing_support::put;
using testing_support::slurp;
using testing_support::TempDir;
namespace fs = std::filesystem;

constexpr const char* kChildVar = "ZB_TEST_AUTOSTART_CHILD";  // "replace" or "remove"

// The copy removes its own file, puts a new program there for "replace", then switches the
// entry on; prints the outcome and exits before any test starts.
[[maybe_unused]] const bool kChild = [] {
  const char* mode = std::getenv(kChildVar);
  if (!mode) return false;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  fs::remove(self);
  if (std::string(mode) == "replace") put(self, "#!/bin/sh\n", true);
  const Status st = make_xdg_autostart()->enable();
  std::printf("%s", st.ok() ? "ok" : st.error().c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

std::string exec_line(const fs::path& config) {
  const std::string entry = slurp(config / "autostart" / "zibrel-toolbar.desktop");
  const std::size_t at = entry.find("\nExec=");
  if (at == std::string::npos) return {};
  return entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
}

TEST(XdgAutostartAfterUpgrade, TheEntryNamesTheInstalledProgram) {
  struct Case {
    const char* name;
    bool new_file_at_path;  // the upgrade put the new program where the old one was
    bool on_path;           // a program of the same name is on PATH
    const char* expected;   // "path", "on_path" or an error text
  };
  const Case cases[] = {
      {"replaced_in_place", true, true, "path"},
      {"moved_elsewhere_on_path", false, true, "on_path"},
      {"removed_everywhere", false, false, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path installed = dir / "old" / "zibrel-toolbar";
    const fs::path elsewhere = dir / "new" / "zibrel-toolbar";
    fs::create_directories(dir / "old");
    fs::create_directories(dir / "new");
    if (c.new_file_at_path) put(installed, "#!/bin/sh\n", true);
    if (c.on_path) put(elsewhere, "#!/bin/sh\n", true);
    EnvOverride env{{"XDG_CONFIG_HOME", (dir / "cfg").string()}, {"PATH", (dir / "new").string()}};
    const Status st = make_xdg_autostart_for(installed.string() + " (deleted)")->enable();
    const std::string want = std::string(c.expected) == "path"      ? installed.string()
                             : std::string(c.expected) == "on_path" ? elsewhere.string()
                                                                    : std::string();
    if (want.empty()) {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error(), c.expected);
      EXPECT_FALSE(fs::exists(dir / "cfg" / "autostart" / "zibrel-toolbar.desktop")) << "nothing recorded";
    } else {
      ASSERT_TRUE(st.ok()) << st.error();
      EXPECT_EQ(exec_line(dir / "cfg"), desktop_exec_value(want));
    }
  }
}

TEST(XdgAutostartAfterUpgrade, AFileReallyNamedDeletedIsKept) {
  TempDir dir;
  const fs::path odd = dir / "zibrel-toolbar (deleted)";
  put(odd, "#!/bin/sh\n", true);
  EnvOverride env{{"XDG_CONFIG_HOME", (dir / "cfg").string()}, {"PATH", (dir / "empty").string()}};
  ASSERT_TRUE(make_xdg_autostart_for(odd.string())->enable().ok());
  EXPECT_EQ(exec_line(dir / "cfg"), desktop_exec_value(odd.string()));
}

// The real thing: a copy of this program whose file goes away while it runs.
TEST(XdgAutostartAfterUpgrade, ARunningProgramWhoseFileWasReplacedNamesTheNewFile) {
  for (const std::string mode : {"replace", "remove"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const fs::path copy = dir / "bin" / "zibrel-toolbar";
    fs::create_directories(copy.parent_path());
    std::error_code ec;
    fs::create_hard_link(fs::read_symlink("/proc/self/exe"), copy, ec);
    if (ec) fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
    const testing_support::ChildResult r = testing_support::run_child(
        {copy.string()}, {{kChildVar, mode}, {"XDG_CONFIG_HOME", (dir / "cfg").string()}, {"PATH", (dir / "none").string()}});
    ASSERT_EQ(r.exit_code, 0);
    if (mode == "replace") {
      ASSERT_EQ(r.out, "ok");
      EXPECT_EQ(exec_line(dir / "cfg"), desktop_exec_value(copy.string()));
    } else {
      EXPECT_EQ(r.out, "No such file or directory (os error 2)");
      EXPECT_FALSE(fs::exists(dir / "cfg" / "autostart" / "zibrel-toolbar.desktop"));
    }
  }
}

}  // namespace
}  // namespace zb::linux_platform
