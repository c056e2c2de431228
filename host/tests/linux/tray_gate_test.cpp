// The tray's rule for bus calls (a person's click just before, one action per click, a
// debounce), and the display's view of clicks against a real X server (run under Xvfb).
#include "linux/tray/tray_gate.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status

namespace zb::linux_platform {
namespace {

// One call put to the gate and the answer expected. Two clocks are involved: the age of the click
// comes from the server times inside the sight, the debounce from now_ms.
struct Call {
  PointerSight sight;
  std::int64_t now_ms;
  bool acts;
};

// The calls go in order to one gate, so what each expects depends on those before it.
struct Case {
  const char* name;
  std::vector<Call> calls;
};

// The serial tells one click from another; at and now are 32-bit server times in milliseconds,
// which may wrap.
PointerSight clicked(std::uint64_t serial, std::uint32_t at, std::uint32_t now) {
  return PointerSight{true, PointerClick{serial, at}, now};
}
// This display can see clicks but has seen none, so the gate refuses. That differs from kBlind,
// where the missing click is no evidence and only the debounce applies.
const PointerSight kNoClick{true, std::nullopt, 5000};
const PointerSight kBlind{};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case; a
// failure then shows the name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TrayGateRule : public ::testing::TestWithParam<Case> {};

TEST_P(TrayGateRule, ActsOnlyAsTheCaseSays) {
  // A new gate for each case keeps spent clicks and debounce times from leaking into the next.
  TrayGate gate;
  const Case& c = GetParam();
  for (std::size_t i = 0; i < c.calls.size(); ++i)
    EXPECT_EQ(gate.allow(c.calls[i].sight, c.calls[i].now_ms), c.calls[i].acts) << c.name << ", call " << i;
}

// The window includes its edge: 2000 - 1000 = 1000 ms acts, 1001 ms is refused. Across the wrap,
// 0x00000100 - 0xFFFFFF00 is 0x200 in 32 bits, or 512 ms, so the click is fresh. The burst's last
// call, at 390 ms, is past the 300 ms debounce and refused only because its click is spent. In the
// blind case the refusals at 100 and 299 do not restart the debounce, so 300 acts.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayGateRule,
    ::testing::Values(
        Case{"no_click_ever_seen_refused", {{kNoClick, 0, false}, {kNoClick, 1000, false}}},
        Case{"a_fresh_click_acts_once_then_is_spent",
             {{clicked(1, 1000, 1100), 0, true}, {clicked(1, 1000, 1150), 400, false}}},
        Case{"a_burst_after_one_click_acts_once",
             {{clicked(1, 1000, 1010), 0, true},
              {clicked(1, 1000, 1020), 10, false},
              {clicked(1, 1000, 1030), 20, false},
              {clicked(1, 1000, 1400), 390, false}}},
        Case{"a_click_older_than_the_window_refused", {{clicked(1, 1000, 2001), 0, false}}},
        Case{"a_click_at_the_window_edge_acts", {{clicked(1, 1000, 2000), 0, true}}},
        Case{"a_new_click_after_the_debounce_acts",
             {{clicked(1, 1000, 1010), 0, true}, {clicked(2, 1400, 1410), 400, true}}},
        Case{"a_new_click_within_the_debounce_refused",
             {{clicked(1, 1000, 1010), 0, true}, {clicked(2, 1100, 1110), 100, false}}},
        Case{"the_server_clock_wrapping_between_click_and_call",
             {{clicked(1, 0xFFFFFF00u, 0x00000100u), 0, true}}},
        Case{"a_refused_call_starts_no_debounce",
             {{kNoClick, 0, false}, {clicked(1, 5000, 5050), 50, true}}},
        Case{"a_display_blind_to_clicks_is_debounced_alone",
             {{kBlind, 0, true}, {kBlind, 100, false}, {kBlind, 299, false}, {kBlind, 300, true}}}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// A second X client pressing buttons through XTest, as xdotool does.
class Clicker {
 public:
  Clicker() : d_(XOpenDisplay(nullptr)) {}
  ~Clicker() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  // XSync returns once the server has handled the press and the release, so a look() made right
  // after cannot run ahead of the click.
  void click(unsigned button) {
    XTestFakeButtonEvent(d_, button, True, CurrentTime);
    XTestFakeButtonEvent(d_, button, False, CurrentTime);
    XSync(d_, False);
  }

 private:
  Display* d_;
};

TEST(PointerWitness, SeesARealClickAndNothingElse) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under Xvfb";
  // Either variable alone makes open() give nothing, as the next test shows, so both must go
  // first.
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  const auto witness = PointerWitness::open(nullptr);
  ASSERT_TRUE(witness) << "an X server with XInput 2.2";
  Clicker clicker;
  ASSERT_TRUE(clicker.ok());
  TrayGate gate;

  PointerSight before = witness->look();
  EXPECT_TRUE(before.sees);
  EXPECT_FALSE(before.last_click.has_value()) << "no click yet";
  EXPECT_FALSE(gate.allow(before, 0)) << "a bus call without a click";

  clicker.click(4);  // the wheel
  clicker.click(5);
  EXPECT_FALSE(witness->look().last_click.has_value()) << "scrolling is no click";

  clicker.click(1);
  const PointerSight after = witness->look();
  ASSERT_TRUE(after.last_click.has_value());
  EXPECT_LE(after.server_now - after.last_click->server_time, TrayGate::kClickWindowMs);
  // The gate's times are made up and 1000 ms apart, wider than the debounce, so each answer here
  // depends on the click alone.
  EXPECT_TRUE(gate.allow(after, 1000)) << "the call that follows a click";
  EXPECT_FALSE(gate.allow(witness->look(), 2000)) << "the same click again";

  clicker.click(3);
  const PointerSight right = witness->look();
  ASSERT_TRUE(right.last_click.has_value());
  // The gate tells clicks apart by serial, so a new click must have a higher one.
  EXPECT_GT(right.last_click->serial, after.last_click->serial);
  EXPECT_TRUE(gate.allow(right, 3000)) << "a new click, past the debounce";
}

TEST(PointerWitness, NoneInAWaylandSession) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under Xvfb";
  // No compositor of this name is needed: the variable being set is enough. Each variable is tried
  // with the other unset, so each is shown to count by itself.
  setenv("WAYLAND_DISPLAY", "wayland-zb-absent", 1);
  EXPECT_EQ(PointerWitness::open(nullptr), nullptr) << "XWayland's server never hears of clicks on the panel";
  unsetenv("WAYLAND_DISPLAY");
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  EXPECT_EQ(PointerWitness::open(nullptr), nullptr);
  unsetenv("XDG_SESSION_TYPE");
  // With both variables gone the same call succeeds, so the refusals above came from them and not
  // from the X server.
  EXPECT_NE(PointerWitness::open(nullptr), nullptr);
}

}  // namespace
}  // namespace zb::linux_platform
