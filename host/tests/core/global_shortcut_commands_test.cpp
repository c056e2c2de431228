// "set_global_shortcut" and "return_focus" over a recording global-shortcut port.
#include <gtest/gtest.h>

#include "fakes/fake_global_keys.hpp"
#include "fakes/services_harness.hpp"

namespace zb {
namespace {

// Gives the services a recording port. Tests of a session without one use the plain
// ServicesHarness instead.
struct Harness : fakes::ServicesHarness {
  fakes::FakeGlobalKeys keys;
  Harness() { services.global_keys = &keys; }
};

struct StateCase {
  const char* name;
  ShortcutState state;
  const char* answer;
};

class SetGlobalShortcutState : public ::testing::TestWithParam<StateCase> {};

// The text is trimmed and put into one fixed form before it is used: " alt+ctrl+k " becomes
// "Ctrl+Alt+K". The port gets the parsed modifiers and key, and the answer carries the fixed form
// next to the port's state.
TEST_P(SetGlobalShortcutState, AnswersWhatThePortMadeOfTheCanonicalCombination) {
  Harness h;
  h.keys.next = GetParam().state;
  const Answer a = h.call("set_global_shortcut", {{"accelerator", " alt+ctrl+k "}});
  ASSERT_TRUE(a.ok()) << a.error();
  // Comparing the dumped text also fixes the order of the keys and shows that nothing else is in
  // the answer, such as a bind line.
  EXPECT_EQ(a.value().dump(), std::string(R"({"state":")") + GetParam().answer + R"(","accelerator":"Ctrl+Alt+K"})");
  ASSERT_EQ(h.keys.asked.size(), 1u);
  EXPECT_EQ(h.keys.asked[0].modifiers, hotkey::kCtrl | hotkey::kAlt);
  EXPECT_EQ(h.keys.asked[0].key, "K");
}

// In the last case the text reads well and the port itself finds the combination invalid, so it is
// asked once there too, unlike for text refused earlier.
INSTANTIATE_TEST_SUITE_P(States, SetGlobalShortcutState,
                         ::testing::Values(StateCase{"Bound", ShortcutState::Bound, "bound"},
                                           StateCase{"Taken", ShortcutState::Taken, "taken"},
                                           StateCase{"Unavailable", ShortcutState::Unavailable, "unavailable"},
                                           StateCase{"NoSuchKey", ShortcutState::Invalid, "invalid"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The compositor and the line are added only when the port answers Unavailable and has a binding
// to offer. The two later calls take away one of these conditions each.
TEST(SetGlobalShortcut, UnavailableCarriesTheLineThePersonCanBindThemselves) {
  Harness h;
  h.keys.manual = ManualBinding{"sway", "bindsym Ctrl+Alt+z exec '/usr/bin/zibrel-toolbar' --toggle"};
  h.keys.next = ShortcutState::Unavailable;
  const Answer a = h.call("set_global_shortcut", {{"accelerator", "Ctrl+Alt+Z"}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value()["compositor"], "sway");
  EXPECT_EQ(a.value()["bindLine"], "bindsym Ctrl+Alt+z exec '/usr/bin/zibrel-toolbar' --toggle");
  // A bound combination needs no line; nor does a port with nothing to offer.
  h.keys.next = ShortcutState::Bound;
  EXPECT_FALSE(h.call("set_global_shortcut", {{"accelerator", "Ctrl+Alt+Z"}}).value().contains("bindLine"));
  h.keys.next = ShortcutState::Unavailable;
  h.keys.manual = {};
  EXPECT_FALSE(h.call("set_global_shortcut", {{"accelerator", "Ctrl+Alt+Z"}}).value().contains("bindLine"));
}

// Refused text is still a successful call: the answer has the state invalid with a reason, and the
// accelerator comes back as typed because it could not be put into the fixed form.
TEST(SetGlobalShortcut, RefusedTextNeverReachesThePort) {
  Harness h;
  const Answer a = h.call("set_global_shortcut", {{"accelerator", "q"}});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value()["state"], "invalid");
  EXPECT_EQ(a.value()["accelerator"], "q");
  EXPECT_EQ(a.value()["reason"], hotkey::kNeedsModifier);
  EXPECT_FALSE(a.value().contains("reserved")) << "a misread text is not a combination others own";
  EXPECT_TRUE(h.keys.asked.empty());
}

// These combinations read correctly but are refused ahead of the port. F5 has no modifier and
// still gets kReserved, not kNeedsModifier. Unlike misread text, they come back in the fixed form,
// "ctrl+c" as "Ctrl+C".
TEST(SetGlobalShortcut, ReservedCombinationIsInvalidAndNeverReachesThePort) {
  Harness h;
  for (const char* text : {"ctrl+c", "Ctrl+V", "F5", "Alt+F4", "Alt+Print", "Alt+F", "Alt+Left", "Super+L",
                           "Ctrl+Alt+L", "Ctrl+Alt+T", "Alt+F1", "Alt+F2", "Super+Tab", "Ctrl+F5"}) {
    const Answer a = h.call("set_global_shortcut", {{"accelerator", text}});
    ASSERT_TRUE(a.ok()) << text;
    EXPECT_EQ(a.value()["state"], "invalid") << text;
    EXPECT_EQ(a.value()["reason"], hotkey::kReserved) << text;
    EXPECT_EQ(a.value()["reserved"], true) << text;
  }
  EXPECT_EQ(h.call("set_global_shortcut", {{"accelerator", "ctrl+c"}}).value()["accelerator"], "Ctrl+C");
  EXPECT_TRUE(h.keys.asked.empty()) << "no grab was tried";
}

// A value of the wrong type fails the call itself, with an error that names the argument, where a
// wrong text would be answered with a state.
TEST(SetGlobalShortcut, NonTextArgumentIsRejectedByTheBridge) {
  Harness h;
  const Answer a = h.call("set_global_shortcut", {{"accelerator", 5}});
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.error().find("accelerator"), std::string::npos);
  EXPECT_TRUE(h.keys.asked.empty());
}

// A missing port is not an error: the page gets the same state as from a port that cannot bind.
TEST(SetGlobalShortcut, WithoutAPortTheSessionHasNoShortcuts) {
  fakes::ServicesHarness h;
  const Answer a = h.call("set_global_shortcut", {{"accelerator", "Ctrl+Alt+Z"}});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value()["state"], "unavailable");
}

TEST(ReturnFocus, AsksThePortAndPassesItsFailureOn) {
  Harness h;
  ASSERT_TRUE(h.call("return_focus").ok());
  EXPECT_EQ(h.keys.focus_returns, 1);
  // With the failure set the port is still asked, so the count goes up to 2 while its text becomes
  // the call's error.
  h.keys.focus_fail = "BadWindow";
  const Answer a = h.call("return_focus");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "BadWindow");
  EXPECT_EQ(h.keys.focus_returns, 2);
}

// Here the call succeeds with a null value, so the page need not know whether the session has a
// port.
TEST(ReturnFocus, WithoutAPortDoesNothing) {
  fakes::ServicesHarness h;
  const Answer a = h.call("return_focus");
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(a.value().is_null());
}

}  // namespace
}  // namespace zb
