// "session_actions" and "session_action" over a fake session: names, the confirmation the
// three ending actions need, and what is never carried out.
#include <gtest/gtest.h>

#include "fakes/fake_session.hpp"
#include "fakes/services_harness.hpp"
#include "services/session_actions.hpp"

namespace zb {
namespace {

// Puts a fake session behind the services. The pointer leads to the harness's own member, so a
// SessionHarness must not be copied or moved.
struct SessionHarness : fakes::ServicesHarness {
  fakes::FakeSession session;
  SessionHarness() { services.session = &session; }
};

// Turning an action into its name and back must give the same action. Parsing forgives nothing:
// neither case, nor a trailing blank, nor a synonym such as "reboot".
TEST(SessionActionNames, ReadBackAndOnlyExactNamesParse) {
  for (SessionAction a : {SessionAction::Lock, SessionAction::LogOut, SessionAction::Suspend, SessionAction::Restart,
                          SessionAction::ShutDown})
    EXPECT_EQ(services::parse_session_action(services::session_action_name(a)), a);
  for (const char* bad : {"", "Lock", "lock ", "shut down", "reboot", "poweroff"})
    EXPECT_FALSE(services::parse_session_action(bad)) << bad;
}

TEST(SessionActions, ListsWhatTheSessionOffersAndNothingWithoutASession) {
  SessionHarness h;
  // Log out and restart are left out, so an answer that listed all known actions would fail.
  h.session.offers = {SessionAction::Lock, SessionAction::Suspend, SessionAction::ShutDown};
  const Answer a = h.call("session_actions");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), (Json{"lock", "suspend", "shutdown"}));
  // Without a session the list is an empty array and still a success, so a page can ask without
  // handling an error. Carrying out an action without a session is an error instead.
  fakes::ServicesHarness bare;
  const Answer none = bare.call("session_actions");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value(), Json::array());
}

TEST(SessionAction, CarriesOutOnlyWhatTheRulesAllow) {
  struct Case {
    const char* what;
    Json args;
    std::optional<SessionAction> performed;  // nullopt: refused with `error`
    std::string_view error;
  };
  // Restart is absent from the offers set below, yet unconfirmed it is refused for the
  // confirmation and only when confirmed for not being offered. The confirmation is therefore
  // checked before the offer.
  const Case cases[] = {
      {"lock needs no confirmation", {{"action", "lock"}, {"confirmed", false}}, SessionAction::Lock, {}},
      {"suspend needs no confirmation", {{"action", "suspend"}, {"confirmed", false}}, SessionAction::Suspend, {}},
      {"shut down confirmed", {{"action", "shutdown"}, {"confirmed", true}}, SessionAction::ShutDown, {}},
      {"shut down unconfirmed", {{"action", "shutdown"}, {"confirmed", false}}, std::nullopt,
       services::kSessionNeedsConfirmation},
      {"log out unconfirmed", {{"action", "logout"}, {"confirmed", false}}, std::nullopt,
       services::kSessionNeedsConfirmation},
      {"restart unconfirmed", {{"action", "restart"}, {"confirmed", false}}, std::nullopt,
       services::kSessionNeedsConfirmation},
      {"restart not offered", {{"action", "restart"}, {"confirmed", true}}, std::nullopt,
       services::kSessionActionNotOffered},
      {"unknown name", {{"action", "reboot"}, {"confirmed", true}}, std::nullopt, services::kInvalidSessionAction},
  };
  for (const Case& c : cases) {
    // A new harness for each case also gives a fresh budget; with a shared one, the cases after
    // the first two actions could be refused for their number and not for the rule under test.
    SessionHarness h;
    h.session.offers = {SessionAction::Lock, SessionAction::LogOut, SessionAction::Suspend, SessionAction::ShutDown};
    const Answer a = h.call("session_action", c.args);
    if (c.performed) {
      ASSERT_TRUE(a.ok()) << c.what << ": " << a.error();
      // Compares the whole list, so an action carried out twice would fail as well.
      EXPECT_EQ(h.session.performed, std::vector<SessionAction>{*c.performed}) << c.what;
    } else {
      ASSERT_FALSE(a.ok()) << c.what;
      EXPECT_EQ(a.error(), c.error) << c.what;
      EXPECT_TRUE(h.session.performed.empty()) << c.what;
    }
  }
}

// The session's own words must reach the caller unchanged, with nothing put in front of them.
TEST(SessionAction, ReportsTheServicesFailure) {
  SessionHarness h;
  h.session.offers = {SessionAction::Lock};
  h.session.fail = "the screen saver refused";
  const Answer a = h.call("session_action", {{"action", "lock"}, {"confirmed", false}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "the screen saver refused");
  fakes::ServicesHarness bare;
  const Answer none = bare.call("session_action", {{"action", "lock"}, {"confirmed", false}});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), services::kNoSessionControl);
}

// A page locking the screen in a loop: two go through, then one every five seconds; the rest
// are refused with the reason and never reach the session.
TEST(SessionAction, EveryActionIsHeldToABudget) {
  SessionHarness h;
  h.session.offers = {SessionAction::Lock, SessionAction::Suspend, SessionAction::ShutDown};
  // The clock stands still until the test moves it. The lambda captures this variable by
  // reference, so adding to it below is what makes time pass.
  TokenBucket::Clock::time_point now{};
  h.state.set_clock([&] { return now; });
  std::size_t refused = 0;
  for (int i = 0; i < 20; ++i) {
    // Lock and suspend take turns to show that they share one budget: separate budgets of two
    // would let four actions through. Of the 20 calls 2 succeed and 18 are refused.
    const Answer a = h.call("session_action", {{"action", i % 2 ? "suspend" : "lock"}, {"confirmed", false}});
    if (!a.ok()) {
      EXPECT_EQ(a.error(), kTooManySessionActions);
      ++refused;
    }
  }
  EXPECT_EQ(h.session.performed.size(), 2u);
  EXPECT_EQ(refused, 18u);
  // The ending actions draw from the same budget.
  EXPECT_EQ(h.call("session_action", {{"action", "shutdown"}, {"confirmed", true}}).error(), kTooManySessionActions);
  // Four seconds don't earn another action. The refused try costs nothing either: one second later
  // the full five have passed and the lock goes through, the third action in all.
  now += std::chrono::seconds(4);
  EXPECT_FALSE(h.call("session_action", {{"action", "lock"}, {"confirmed", false}}).ok()) << "four seconds later";
  now += std::chrono::seconds(1);
  EXPECT_TRUE(h.call("session_action", {{"action", "lock"}, {"confirmed", false}}).ok()) << "five seconds later";
  EXPECT_EQ(h.session.performed.size(), 3u);
}

}  // namespace
}  // namespace zb
