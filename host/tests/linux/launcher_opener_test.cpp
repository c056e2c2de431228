// "open_app" and "open_url" observed through stand-in programs: scripts on a temporary PATH,
// and a browser registered as the default https handler in a temporary XDG environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/system/launcher_linux.hpp"
#include "linux/system/opener_gio.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::EnvOverride;
using testing_support::put;
using testing_support::slurp;
using testing_support::TempDir;
using testing_support::wait_for_file;
namespace fs = std::filesystem;

// Builds a new dispatcher and state for one command, then runs the queued tasks before reading the
// answer, so a command that answers from a task has done so by then. A command that never answers
// comes back as the error "no answer", which a test can print, and not as an empty optional.
Answer call(Services& services, std::string_view name, const Json& args) {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state(nullptr);
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  std::optional<Answer> answer;
  dispatcher.dispatch(name, args, "main", [&](Answer a) { answer = std::move(a); });
  tasks.run_all();
  return answer ? std::move(*answer) : make_error("no answer");
}

// GIO reads the XDG environment once, at its first use, so each opening runs in a fresh copy
// of this test program: when the variable below is set, the copy opens the address through
// the command, prints the outcome and exits before any test starts.
constexpr const char* kOpenUrlChildVar = "ZB_TEST_OPEN_URL_CHILD";
// The initializer of a namespace-scope constant runs before main, which puts the child's work
// ahead of the test runner. In an ordinary run the variable is unset, the value is false and the
// tests go on.
[[maybe_unused]] const bool kOpenUrlChild = [] {
  const char* url = std::getenv(kOpenUrlChildVar);
  if (!url) return false;
  const auto opener = make_gio_url_opener();
  Services services;
  services.opener = opener.get();
  const Answer a = call(services, "open_url", {{"url", url}});
  std::printf("%s", a.ok() ? "ok" : ("error:" + a.error()).c_str());
  // _Exit runs no exit handlers and flushes no stdio buffers, and output to a pipe is buffered, so
  // without this flush the parent would read nothing. The exit code is 0 for a refused address
  // too; success or error is told by the text alone.
  std::fflush(stdout);
  std::_Exit(0);
}();

// --- open_app --------------------------------------------------------------------------------

/// A stand-in program that writes its name and arguments, one per line, then stays a moment
/// so its process can be inspected.
std::string stand_in(const fs::path& marker) {
  // The test's PATH holds nothing but the temporary folder, so the script sets its own to find
  // basename, mv and sleep. It writes to a ".tmp" file and renames it, so whoever polls for the
  // marker never reads half a list. The paths stand in single quotes and must not contain one.
  return "#!/bin/sh\nPATH=/usr/bin:/bin\n{ echo \"$(basename \"$0\")\"; echo \"pid $$\"; for a in \"$@\"; do echo \"arg $a\"; done; } > '" +
         marker.string() + ".tmp' && mv '" + marker.string() + ".tmp' '" + marker.string() + "'\nsleep 2\n";
}

// Fields of /proc/<pid>/stat after the command name: state, parent, group, session.
struct ProcStat {
  char state = '?';
  long ppid = 0, pgrp = 0, session = 0;
};
// Empty for a process that is gone, since slurp then gives an empty text without a parenthesis.
// The command name may itself hold spaces and parentheses, so the fields are counted from the last
// ')': "12 (a) b) S 1 12 12" is read from "S 1 12 12".
std::optional<ProcStat> proc_stat(long pid) {
  const std::string text = slurp("/proc/" + std::to_string(pid) + "/stat");
  const auto close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return std::nullopt;
  std::istringstream in(text.substr(close_paren + 2));
  ProcStat s;
  in >> s.state >> s.ppid >> s.pgrp >> s.session;
  return s;
}

// Counts the children of this process that have ended without being waited for. A process may
// vanish between the listing and the reading of its stat file; proc_stat then gives nothing and it
// is passed over.
int zombie_children() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto s = proc_stat(std::stol(name)); s && s->ppid == getpid() && s->state == 'Z') ++n;
  }
  return n;
}

// Runs the real launcher against a PATH of one temporary folder, so a program counts as installed
// when the test has put it there. The members depend on their order: the paths come before the
// override that uses them, and the launcher is made with the override already in force.
class OpenAppOnLinux : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path bin = dir / "bin";
  fs::path marker = dir / "started";
  EnvOverride env{{"PATH", bin.string()}, {"HOME", (dir / "home").string()}};
  std::unique_ptr<AppLauncher> launcher = make_linux_app_launcher();
  Services services;

  void SetUp() override {
    fs::create_directories(bin);
    fs::create_directories(dir / "home");
    // Services takes a plain pointer here; the fixture's unique_ptr keeps the launcher alive for
    // the whole test.
    services.launcher = launcher.get();
  }
  Answer open_app(const std::string& name) { return call(services, "open_app", {{"appName", name}}); }
  // Waits for the marker, then returns the program's name followed by its "arg" lines. The pid
  // line is left out because it differs from run to run and would spoil an exact comparison.
  std::vector<std::string> started_lines() {
    EXPECT_TRUE(wait_for_file(marker)) << "the stand-in never ran";
    std::vector<std::string> lines;
    std::istringstream in(slurp(marker));
    for (std::string line; std::getline(in, line);)
      if (!line.starts_with("pid ")) lines.push_back(line);
    return lines;
  }
  // Does not wait, so started_lines must have been called first. The result is 0 when there is no
  // pid line, and proc_stat finds no process of that number.
  long started_pid() {
    std::istringstream in(slurp(marker));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("pid ")) return std::stol(line.substr(4));
    return 0;
  }
};

TEST_F(OpenAppOnLinux, CalculatorStartsDetachedInItsOwnSessionAndLeavesNoZombie) {
  put(bin / "kcalc", stand_in(dir / "wrong"), true);
  put(bin / "gnome-calculator", stand_in(marker), true);
  // Compared with the count at the end, so a zombie left by something earlier in this process does
  // not fail the test.
  const int zombies_before = zombie_children();

  const Answer a = open_app(" CALC.EXE ");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), Json(nullptr));
  EXPECT_EQ(started_lines(), std::vector<std::string>{"gnome-calculator"}) << "first installed candidate, no arguments";

  const auto program = proc_stat(started_pid());
  ASSERT_TRUE(program) << "the stand-in sleeps, so it must still run";
  EXPECT_NE(program->ppid, getpid()) << "not a child of the host";
  EXPECT_EQ(program->pgrp, program->session) << "in the group of its new session";
  EXPECT_NE(program->session, getsid(0)) << "not in the host's session";
  EXPECT_EQ(zombie_children(), zombies_before);
  EXPECT_FALSE(fs::exists(dir / "wrong"));
}

// HOME is overridden by the fixture, so the folder expected as argument is the temporary home.
TEST_F(OpenAppOnLinux, FileManagerOpensTheHomeFolder) {
  put(bin / "thunar", stand_in(marker), true);
  ASSERT_TRUE(open_app("explorer.exe").ok());
  EXPECT_EQ(started_lines(), (std::vector<std::string>{"thunar", "arg " + (dir / "home").string()}));
}

TEST_F(OpenAppOnLinux, NameWithoutExtensionOnPathAfterTheTable) {
  // obs64.exe maps to "obs"; without it the sent name less its extension is tried, in its case.
  put(bin / "Obs64", stand_in(marker), true);
  ASSERT_TRUE(open_app("Obs64.EXE").ok());
  EXPECT_EQ(started_lines(), std::vector<std::string>{"Obs64"});
}

TEST_F(OpenAppOnLinux, CandidatesThatCannotRunAreSkipped) {
  put(bin / "gnome-calculator", stand_in(dir / "wrong"), false);  // not executable
  // A folder normally carries execute bits, so a check of the permissions alone would accept this
  // one.
  fs::create_directories(bin / "kcalc");                           // a folder
  put(bin / "galculator", stand_in(marker), true);
  ASSERT_TRUE(open_app("calc.exe").ok());
  EXPECT_EQ(started_lines(), std::vector<std::string>{"galculator"});
}

// The PATH folder exists but is empty. The expected text carries errno 2, ENOENT, as if a single
// missing file had been started.
TEST_F(OpenAppOnLinux, NothingInstalledIsTheSystemTextOfAMissingFile) {
  const Answer a = open_app("calc.exe");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "No such file or directory (os error 2)");
}

TEST_F(OpenAppOnLinux, AProgramThatCannotBeExecutedReportsWhy) {
  // The literal is split after \x7f because the E that follows is a hex digit and would be read as
  // part of the escape. The length is given explicitly: 1 + 18 + 2 = 21 bytes. The file is found
  // and executable, so the failure comes from executing it (errno 8, ENOEXEC); handing it to a
  // shell instead, as execvp does, would not give this text.
  put(bin / "vlc", std::string("\x7f" "ELF-but-not-really\x01\x02", 21), true);
  const Answer a = open_app("vlc.exe");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Exec format error (os error 8)");
}

// Both programs are installed, so the refusals cannot come from a missing file. "notepad" is
// refused without its extension, and a name with a path in it gets a different error from one that
// is merely not allowed.
TEST_F(OpenAppOnLinux, RefusedNamesStartNothing) {
  put(bin / "regedit", stand_in(marker), true);
  put(bin / "notepad", stand_in(marker), true);
  EXPECT_EQ(open_app("regedit.exe").error(), "application non autorisée");
  EXPECT_EQ(open_app("notepad").error(), "application non autorisée");
  EXPECT_EQ(open_app("../bin/notepad").error(), "application invalide");
  EXPECT_FALSE(wait_for_file(marker, std::chrono::milliseconds(300)));
}

TEST_F(OpenAppOnLinux, EachFixedButtonIsNamedByTheProgramItWouldStart) {
  put(bin / "thunar", stand_in(marker), true);
  put(bin / "xterm", stand_in(marker), true);
  put(bin / "galculator", stand_in(marker), true);
  // A null program means that the name is allowed but nothing installed can serve it; a refused
  // name gives an error instead, as the calls after the loop check.
  struct Case {
    const char* app;
    Json program;
  };
  for (const Case& c : {Case{"explorer.exe", "thunar"}, Case{"cmd.exe", "xterm"}, Case{"CALC.EXE", "galculator"},
                        Case{"powershell.exe", nullptr} /* a terminal alone is no PowerShell */,
                        Case{"notepad.exe", nullptr}, Case{"taskmgr.exe", nullptr}}) {
    SCOPED_TRACE(c.app);
    const Answer a = call(services, "app_program", {{"appName", c.app}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value(), c.program);
  }
  EXPECT_EQ(call(services, "app_program", {{"appName", "regedit.exe"}}).error(), "application non autorisée");
  EXPECT_EQ(call(services, "app_program", {{"appName", "a/b"}}).error(), "application invalide");
  EXPECT_FALSE(wait_for_file(marker, std::chrono::milliseconds(200))) << "asking starts nothing";
}

TEST_F(OpenAppOnLinux, PowerShellRunsInATerminalOnlyWherePwshIsInstalled) {
  put(bin / "xterm", stand_in(marker), true);
  put(bin / "powershell", stand_in(marker), true);  // the bare name is no way round the missing shell
  const Answer without = open_app("powershell.exe");
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.error(), "No such file or directory (os error 2)");
  // Also shows that no marker exists yet, so the one read at the end must come from the second
  // opening.
  EXPECT_FALSE(wait_for_file(marker, std::chrono::milliseconds(300)));

  put(bin / "pwsh", stand_in(dir / "wrong"), true);
  EXPECT_EQ(call(services, "app_program", {{"appName", "powershell.exe"}}).value(), Json("pwsh"));
  ASSERT_TRUE(open_app("powershell.exe").ok());
  EXPECT_EQ(started_lines(), (std::vector<std::string>{"xterm", "arg -e", "arg pwsh"}));
}

// --- open_url --------------------------------------------------------------------------------

class OpenUrlOnLinux : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path marker = dir / "browser-got";

  /// Registers a stand-in browser as the default handler of https and http.
  void register_browser() {
    const fs::path script = dir / "bin" / "zb-browser";
    // printf '%s' adds no newline, so the marker holds exactly the bytes of the first argument and
    // can be compared whole.
    put(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + ".tmp' && mv '" + marker.string() + ".tmp' '" +
                    marker.string() + "'\n",
        true);
    // The "data" and "config" folders are the ones confined_desktop_env names as XDG_DATA_HOME and
    // XDG_CONFIG_HOME; files put elsewhere would not be found by the child. %u hands the program a
    // single address.
    put(dir / "data" / "applications" / "zb-test-browser.desktop",
        "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script.string() +
            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    put(dir / "config" / "mimeapps.list",
        "[Default Applications]\nx-scheme-handler/https=zb-test-browser.desktop\n"
        "x-scheme-handler/http=zb-test-browser.desktop\n");
  }

  // Starts this same test program again with the variable that kOpenUrlChild looks for, so the
  // child opens the address and leaves before running tests.
  testing_support::ChildResult open_in_child(const std::string& url) {
    return testing_support::run_child({fs::read_symlink("/proc/self/exe").string()},
                                      testing_support::confined_desktop_env(dir.path(), {{kOpenUrlChildVar, url}}));
  }
};

TEST_F(OpenUrlOnLinux, DefaultBrowserGetsTheTrimmedAddressExactly) {
  register_browser();
  const std::string url = "https://duckduckgo.com/?q=caf%C3%A9+cr%C3%A8me&ia=web#x";
  // The spaces and the newline around the address must go, while the percent escapes, plus sign,
  // ampersand and fragment must arrive unchanged.
  const testing_support::ChildResult r = open_in_child("  " + url + "\n");
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.out, "ok");
  // The browser is a separate program and may still be writing when the child has exited.
  ASSERT_TRUE(wait_for_file(marker));
  EXPECT_EQ(slurp(marker), url);
}

// Without a program for the scheme the address is not handed to anything else, not even to
// the desktop's program for web pages, which GIO would pick after fetching the page to learn
// its type.
TEST_F(OpenUrlOnLinux, NoHandlerForTheSchemeIsAClearErrorAndNothingElseOpensIt) {
  // This program is registered for the page's type and for no scheme. It writes the same marker a
  // browser would, so being started by mistake would show.
  const fs::path page_viewer = dir / "bin" / "zb-page-viewer";
  put(page_viewer, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n", true);
  put(dir / "data" / "applications" / "zb-page-viewer.desktop",
      "[Desktop Entry]\nType=Application\nName=Page viewer\nExec=" + page_viewer.string() +
          " %u\nMimeType=text/html;application/xhtml+xml;\n");
  put(dir / "config" / "mimeapps.list", "[Default Applications]\ntext/html=zb-page-viewer.desktop\n");
  struct Case {
    std::string url, error;
  };
  for (const Case& c : {Case{"https://example.com/", "error:aucune application pour ouvrir les adresses https"},
                        Case{"http://127.0.0.1:9/page.html", "error:aucune application pour ouvrir les adresses http"}}) {
    const testing_support::ChildResult r = open_in_child(c.url);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.error);
  }
  EXPECT_FALSE(wait_for_file(marker, std::chrono::milliseconds(300)));
}

// A browser is registered, and the expected error is the one for a forbidden scheme, not the one
// for a missing handler: the address is turned down before a program is looked for.
TEST_F(OpenUrlOnLinux, RefusedAddressNeverReachesTheDesktop) {
  register_browser();
  const testing_support::ChildResult r = open_in_child("javascript:alert(1)");
  EXPECT_EQ(r.out, "error:protocole non autorisé");
  EXPECT_FALSE(wait_for_file(marker, std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace zb::linux_platform
