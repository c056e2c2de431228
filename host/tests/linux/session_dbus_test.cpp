// Session actions against stand-in services on the test's session bus (tests/e2e/lib/
// session_standins.py), which is also made the program's system bus so that the stand-in
// logind is the one asked.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "dbus_standins.hpp"
#include "linux/answers/session_dbus.hpp"
#include "services/session_actions.hpp"

namespace zb::linux_platform {
namespace {

using nlohmann::json;
using testing_support::StandIns;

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
  std::vector<SessionAction> asked;
  const auto session = make_dbus_session_control([&](SessionAction a, std::function<void()>) { asked.push_back(a); });
  EXPECT_EQ(session->offered(), (std::vector<SessionAction>{SessionAction::Lock, SessionAction::LogOut,
                                                             SessionAction::Suspend, SessionAction::Restart,
                                                             SessionAction::ShutDown}));
  struct Case {
    SessionAction action;
    json call;
  };
  const Case cases[] = {
      {SessionAction::Lock, {{"call", "org.freedesktop.ScreenSaver.Lock"}, {"args", json::array()}}},
      // The session manager's own question (mode 0), never the mode that skips it.
      {SessionAction::LogOut, {{"call", "org.gnome.SessionManager.Logout"}, {"args", {0}}}},
      {SessionAction::Suspend, {{"call", "org.freedesktop.login1.Manager.Suspend"}, {"args", {true}}}},
      // GNOME asks before it restarts or shuts down; logind is never asked directly.
      {SessionAction::Restart, {{"call", "org.gnome.SessionManager.Reboot"}, {"args", json::array()}}},
      {SessionAction::ShutDown, {{"call", "org.gnome.SessionManager.Shutdown"}, {"args", json::array()}}},
  };
  for (const Case& c : cases) {
    const Status st = session->perform(c.action);
    ASSERT_TRUE(st.ok()) << services::session_action_name(c.action) << ": " << st.error();
    EXPECT_EQ(standins.next(), c.call) << services::session_action_name(c.action);
  }
  EXPECT_TRUE(asked.empty()) << "the desktop asked; the host had no question to put";
}

// Without a desktop that asks, the host's own question comes first: nothing reaches logind
// before the person's yes there, and a no sends nothing at all.
TEST(DbusSession, WhereTheDesktopAsksNothingTheHostsOwnQuestionComesFirst) {
  system_bus_is_the_test_bus();
  StandIns standins({"logind=yes"});
  ASSERT_EQ(standins.next(), (json{{"ready", true}}));
  std::vector<std::pair<SessionAction, std::function<void()>>> asked;
  const auto session =
      make_dbus_session_control([&](SessionAction a, std::function<void()> yes) { asked.emplace_back(a, std::move(yes)); });
  ASSERT_TRUE(session->perform(SessionAction::ShutDown).ok());
  ASSERT_TRUE(session->perform(SessionAction::Restart).ok());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, SessionAction::ShutDown);
  EXPECT_EQ(asked[1].first, SessionAction::Restart);
  EXPECT_TRUE(standins.next(std::chrono::milliseconds(500)).is_null()) << "nothing before the answer";
  // The restart's question answered no (never called); the shut-down's yes.
  asked[0].second();
  EXPECT_EQ(standins.next(), (json{{"call", "org.freedesktop.login1.Manager.PowerOff"}, {"args", {true}}}));
  EXPECT_TRUE(standins.next(std::chrono::milliseconds(300)).is_null()) << "the restart answered no sent nothing";
  // No session manager: log out is not offered, and nothing is asked for it.
  const Status logout = session->perform(SessionAction::LogOut);
  ASSERT_FALSE(logout.ok());
  EXPECT_EQ(logout.error(), services::kSessionActionNotOffered);
  EXPECT_EQ(asked.size(), 2u);
}

TEST(DbusSession, OffersOnlyWhatAnswersAndRefusesTheRest) {
  system_bus_is_the_test_bus();
  // logind says the machine cannot suspend, restart or shut down for this user.
  StandIns standins({"gnome-screensaver", "xfce-session", "logind=no"});
  ASSERT_EQ(standins.next(), (json{{"ready", true}}));
  const auto session = make_dbus_session_control([](SessionAction, std::function<void()>) { FAIL() << "asked"; });
  EXPECT_EQ(session->offered(), (std::vector<SessionAction>{SessionAction::Lock, SessionAction::LogOut}));
  for (SessionAction a : {SessionAction::Suspend, SessionAction::Restart, SessionAction::ShutDown}) {
    const Status st = session->perform(a);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), services::kSessionActionNotOffered);
  }
  ASSERT_TRUE(session->perform(SessionAction::Lock).ok());
  EXPECT_EQ(standins.next(), (json{{"call", "org.gnome.ScreenSaver.Lock"}, {"args", json::array()}}));
  ASSERT_TRUE(session->perform(SessionAction::LogOut).ok());
  // Xfce's log-out with its dialog shown.
  EXPECT_EQ(standins.next(), (json{{"call", "org.xfce.Session.Manager.Logout"}, {"args", {true, true}}}));
  // The refused ones sent nothing.
  EXPECT_TRUE(standins.next(std::chrono::milliseconds(300)).is_null());
}

TEST(DbusSession, WithNoServiceNothingIsOffered) {
  system_bus_is_the_test_bus();
  const auto session = make_dbus_session_control(nullptr);
  EXPECT_TRUE(session->offered().empty());
  const Status st = session->perform(SessionAction::Lock);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), services::kSessionActionNotOffered);
}

}  // namespace
}  // namespace zb::linux_platform
