// "set_edge_reservation" through the real command table and dispatcher, on a fake shell.
#include <gtest/gtest.h>

#include "fakes/window_harness.hpp"

namespace zb {
namespace {

struct Harness : fakes::WindowHarness {
  // Hides the inherited `call` of the same name and fixes the command. The base has to be named
  // explicitly, since a plain `call` in here would find just this two-argument version.
  Answer call(const Json& args, const char* label = "main") { return WindowHarness::call("set_edge_reservation", args, label); }
};

TEST(SetEdgeReservation, TurnsTheCallingWindowsReservationOnAndOff) {
  Harness h;
  ASSERT_TRUE(h.call({{"enabled", true}}).ok());
  EXPECT_TRUE(h.bar->reserves_edge);
  ASSERT_TRUE(h.call({{"enabled", false}}).ok());
  EXPECT_FALSE(h.bar->reserves_edge);
  // The flag shows the last state; the recorded calls show that both requests reached the window,
  // in order and without extra ones.
  EXPECT_EQ(h.bar->calls, (std::vector<std::string>{"set_edge_reservation true", "set_edge_reservation false"}));
}

TEST(SetEdgeReservation, BadArgumentsAndMissingWindowsChangeNothing) {
  struct Case {
    const char* name;
    Json args;
    const char* label;
    const char* error;
  };
  const Case cases[] = {
      {"text instead of a flag", {{"enabled", "yes"}}, "main", "invalid args `enabled` for command `set_edge_reservation`"},
      {"missing flag", Json::object(), "main", "invalid args `enabled` for command `set_edge_reservation`"},
      {"window gone", {{"enabled", true}}, "nowhere", "fenêtre introuvable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, so a change made by one cannot hide in or spoil the next.
    Harness h;
    const Answer a = h.call(c.args, c.label);
    ASSERT_FALSE(a.ok());
    // Compares the beginning only, so an argument error may go on with details after the command
    // name.
    EXPECT_EQ(a.error().rfind(c.error, 0), 0u) << a.error();
    EXPECT_FALSE(h.bar->reserves_edge);
    EXPECT_TRUE(h.bar->calls.empty());
  }
}

TEST(SetEdgeReservation, TheWindowsRefusalIsAnswered) {
  Harness h;
  // Makes the fake window refuse this operation; its text must come back unchanged as the
  // command's error.
  h.bar->fail["set_edge_reservation"] = "propriété refusée";
  const Answer a = h.call({{"enabled", true}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "propriété refusée");
}

}  // namespace
}  // namespace zb
