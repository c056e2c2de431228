// Session actions against stand-in services on the test's session bus (tests/e2e/lib/
// session_standins.py), which is also made the program's system bus so that the stand-in
// logind is the one asked.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/session_dbus.hpp"
#include "services/session_actions.hpp"

extern char** environ;

namespace zb::linux_platform {
namespace {

using nlohmann::json;

// The stand-in services, started with the given arguments; each line they print is one JSON
// object, the first {"ready": true}.
class StandIns {
 public:
  explicit StandIns(const std::vector<std::string>& services) {
    std::vector<std::string> argv = {"/usr/bin/python3", ZB_SOURCE_DIR "/tests/e2e/lib/session_standins.py"};
    argv.insert(argv.end(), services.begin(), services.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fd_ = out[0];
  }
  ~StandIns() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  /// The next line within the time, or a null value.
  json next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        const std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return json::parse(line, nullptr, false);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || fd_ < 0) return nullptr;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[1024];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return nullptr;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

// GIO reads the system bus's address at its first use of it, in this process.
void system_bus_is_the_test_bus() {
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(session, nullptr) << "run under dbus-run-session";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
  unsetenv("XDG_SESSION_ID");
}

TEST(DbusSession, OffersAndCarriesOutEveryActionThroughTheFirstServiceThatAnswers) {
  system_bus_is_the_test_bus();
  StandIns standins({"screensaver", "gnome-screensaver", "gnome-session", "logind=yes"});
  ASSERT_EQ(standins.next(), (json{{"ready", true}}));
  const auto session = make_dbus_session_control();
  EXPECT_EQ(session->offered(), (std::vector<SessionAction>{SessionAction::Lock, SessionAction::LogOut,
                                                             SessionAction::Suspend, SessionAction::Restart,
                                                             SessionAction::ShutDown}));
  struct Case {
    SessionAction action;
    json call;
  };
  const Case cases[] = {
      {SessionAction::Lock, {{"call", "org.freedesktop.ScreenSaver.Lock"}, {"args", json::array()}}},
      // No second question from the session manager: the panel asked already.
      {SessionAction::LogOut, {{"call", "org.gnome.SessionManager.Logout"}, {"args", {1}}}},
      {SessionAction::Suspend, {{"call", "org.freedesktop.login1.Manager.Suspend"}, {"args", {true}}}},
      {SessionAction::Restart, {{"call", "org.freedesktop.login1.Manager.Reboot"}, {"args", {true}}}},
      {SessionAction::ShutDown, {{"call", "org.freedesktop.login1.Manager.PowerOff"}, {"args", {true}}}},
  };
  for (const Case& c : cases) {
    const Status st = session->perform(c.action);
    ASSERT_TRUE(st.ok()) << services::session_action_name(c.action) << ": " << st.error();
    EXPECT_EQ(standins.next(), c.call) << services::session_action_name(c.action);
  }
}

TEST(DbusSession, OffersOnlyWhatAnswersAndRefusesTheRest) {
  system_bus_is_the_test_bus();
  // logind says the machine cannot suspend, restart or shut down for this user.
  StandIns standins({"gnome-screensaver", "xfce-session", "logind=no"});
  ASSERT_EQ(standins.next(), (json{{"ready", true}}));
  const auto session = make_dbus_session_control();
  EXPECT_EQ(session->offered(), (std::vector<SessionAction>{SessionAction::Lock, SessionAction::LogOut}));
  for (SessionAction a : {SessionAction::Suspend, SessionAction::Restart, SessionAction::ShutDown}) {
    const Status st = session->perform(a);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), services::kSessionActionNotOffered);
  }
  ASSERT_TRUE(session->perform(SessionAction::Lock).ok());
  EXPECT_EQ(standins.next(), (json{{"call", "org.gnome.ScreenSaver.Lock"}, {"args", json::array()}}));
  ASSERT_TRUE(session->perform(SessionAction::LogOut).ok());
  EXPECT_EQ(standins.next(), (json{{"call", "org.xfce.Session.Manager.Logout"}, {"args", {false, true}}}));
  // The refused ones sent nothing.
  EXPECT_TRUE(standins.next(std::chrono::milliseconds(300)).is_null());
}

TEST(DbusSession, WithNoServiceNothingIsOffered) {
  system_bus_is_the_test_bus();
  const auto session = make_dbus_session_control();
  EXPECT_TRUE(session->offered().empty());
  const Status st = session->perform(SessionAction::Lock);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), services::kSessionActionNotOffered);
}

}  // namespace
}  // namespace zb::linux_platform
