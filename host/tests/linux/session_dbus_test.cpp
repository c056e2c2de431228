// Session actions against stand-in services on the test's session bus (tests/e2e/lib/
// session_standins.py), which is also made the program's system bus so that the stand-in
// logind is the one asked.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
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
