/*
 * Checks the arithmetic that places the toolbar window, and the window calls that carry it out. A
 * monitor's physical bounds become a scaled area, and from an area come the bar's size, the edge
 * it snaps to and the size and centre of the panels. Those later calculations are given areas
 * directly, so their tests need no window. The last tests apply a size and a position to a fake
 * window that records its calls, because there the order and the state left by a failure matter as
 * much as the numbers.
 */
#include "window/geometry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/step_failing_window.hpp"

namespace zb::window {
namespace {

// On this area the bar is 1860 by 64, which leaves its corner a range of 0 to 60 across and 0 to
// 1016 down. Most snapping cases are built on those limits.
const Area kFullHd{0, 0, 1920, 1080};

// The origin is divided as well as the size: a second monitor at 3840, -200 with scale 2 starts at
// 1920, -100. Leaving the origin physical would put windows on the wrong place of a scaled
// desktop.
TEST(MonitorArea, PhysicalBoundsDividedByTheScaleFactor) {
  struct Case {
    const char* name;
    MonitorInfo monitor;
    Area expected;
  };
  const Case cases[] = {
      {"full_hd_scale_1", {0, 0, 1920, 1080, 1}, {0, 0, 1920, 1080}},
      {"full_hd_scale_1_5", {0, 0, 1920, 1080, 1.5}, {0, 0, 1280, 720}},
      {"uhd_scale_2", {0, 0, 3840, 2160, 2}, {0, 0, 1920, 1080}},
      {"second_monitor_scale_2", {3840, -200, 2560, 1440, 2}, {1920, -100, 1280, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeWindow w;
    w.monitor = c.monitor;
    const Result<Area> a = monitor_area(w);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value().x, c.expected.x);
    EXPECT_EQ(a.value().y, c.expected.y);
    EXPECT_EQ(a.value().width, c.expected.width);
    EXPECT_EQ(a.value().height, c.expected.height);
  }
}

// Having no monitor counts as success and gives a fixed area of 1400 by 64, while a query that
// fails is an error. The two must stay distinct.
TEST(MonitorArea, NoMonitorGivesTheFallbackAreaAndAFailedQueryItsText) {
  fakes::FakeWindow none;
  none.monitor = std::nullopt;
  const Result<Area> a = monitor_area(none);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value().x, 0);
  EXPECT_EQ(a.value().y, 0);
  EXPECT_EQ(a.value().width, 1400);
  EXPECT_EQ(a.value().height, 64);

  fakes::FakeWindow failing;
  // The fake fails the call named by the key, and its text has to arrive unchanged.
  failing.fail["current_monitor"] = "plus de moniteur";
  const Result<Area> f = monitor_area(failing);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "plus de moniteur");
}

struct SnapCase {
  const char* name;
  Area area;
  Point stored;
  Point expected;
};

class Snapping : public ::testing::TestWithParam<SnapCase> {};

// The position is first held within the area. Across, it then goes to the nearer end, the left one
// on a tie: the range is 60 wide, so 30 goes to 0 and 31 to 60. Down, it moves only within 30 of
// the top or bottom, both counted in, and otherwise stays.
TEST_P(Snapping, FollowsTheEdgeRule) {
  const SnapCase& c = GetParam();
  const Point p = snap_to_edges(c.stored, c.area);
  EXPECT_EQ(p.x, c.expected.x);
  EXPECT_EQ(p.y, c.expected.y);
}

// Down, with the limit at 1016, a bar at 986 is 30 away and snaps while one at 985 stays. The
// offset area starts at 1920, 100, so its limits are 1920 + 60 = 1980 and 100 + 720 - 64 = 756.
// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Geometry, Snapping,
    ::testing::Values(
        SnapCase{"near_left_keeps_y", kFullHd, {10, 500}, {0, 500}},
        SnapCase{"near_bottom_goes_right", kFullHd, {45, 1000}, {60, 1016}},
        SnapCase{"tie_at_30_goes_top_left", kFullHd, {30, 30}, {0, 0}},
        SnapCase{"just_past_30", kFullHd, {31, 31}, {60, 31}},
        SnapCase{"far_outside_is_clamped", kFullHd, {2500, -50}, {60, 0}},
        SnapCase{"nothing_stored", kFullHd, {0, 0}, {0, 0}},
        SnapCase{"below_the_area_is_clamped_to_the_bottom", kFullHd, {-400, 5000}, {0, 1016}},
        SnapCase{"exactly_30_above_bottom_snaps", kFullHd, {0, 986}, {0, 1016}},
        SnapCase{"31_above_bottom_stays", kFullHd, {0, 985}, {0, 985}},
        SnapCase{"fraction_kept_in_the_middle", kFullHd, {59.5, 123.25}, {60, 123.25}},
        // The limits move with the area's origin.
        SnapCase{"offset_area_left_edge", {1920, 100, 1280, 720}, {1940, 400}, {1920, 400}},
        SnapCase{"offset_area_limits_a_far_position", {1920, 100, 1280, 720}, {0, 0}, {1920, 100}},
        SnapCase{"offset_area_bottom", {1920, 100, 1280, 720}, {1990, 790}, {1980, 756}},
        // A monitor lower than the bar: the bottom limit never goes above the top.
        SnapCase{"no_monitor_area", {0, 0, 1400, 64}, {700, 500}, {60, 0}},
        SnapCase{"area_lower_than_the_bar", {0, 0, 1000, 40}, {10, -100}, {0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Nothing is trimmed and case counts; a text that is not exactly one of the three has no mode.
TEST(ModeSizes, ModeTextsAreExact) {
  EXPECT_EQ(parse_ui_mode("bar"), UiMode::Bar);
  EXPECT_EQ(parse_ui_mode("picker"), UiMode::Picker);
  EXPECT_EQ(parse_ui_mode("settings"), UiMode::Settings);
  for (const char* other : {"Bar", "BAR", "bar ", " bar", "", "setting", "panel"})
    EXPECT_EQ(parse_ui_mode(other), std::nullopt) << '"' << other << '"';
}

// A low area shrinks the panel: 720 high leaves settings 720 - 24 = 696, and centring puts it at
// (720 - 696) / 2 = 12. The area's origin is added afterwards, so the picker on the offset monitor
// lands at 1920 + (1920 - 560) / 2 = 2600.
TEST(ModeSizes, PanelsBetweenMinimumAndMaximumAndCentred) {
  struct Case {
    const char* name;
    Area area;
    UiMode mode;
    Size size;
    Point at;
  };
  const Case cases[] = {
      {"picker_full_hd", kFullHd, UiMode::Picker, {560, 640}, {680, 220}},
      {"settings_full_hd", kFullHd, UiMode::Settings, {720, 840}, {600, 120}},
      {"picker_scale_1_5", {0, 0, 1280, 720}, UiMode::Picker, {560, 640}, {360, 40}},
      {"settings_scale_1_5", {0, 0, 1280, 720}, UiMode::Settings, {720, 696}, {280, 12}},
      {"picker_800x600", {0, 0, 800, 600}, UiMode::Picker, {560, 576}, {120, 12}},
      {"settings_800x600", {0, 0, 800, 600}, UiMode::Settings, {720, 576}, {40, 12}},
      // Narrower than 336: the minimum wins and the panel reaches past the left edge.
      {"tiny_area_keeps_the_minimum", {0, 0, 300, 200}, UiMode::Settings, {320, 320}, {-10, -60}},
      {"offset_area_centres_on_it", {1920, 0, 1920, 1080}, UiMode::Picker, {560, 640}, {2600, 220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Size s = panel_size(c.mode, c.area);
    EXPECT_EQ(s.width, c.size.width);
    EXPECT_EQ(s.height, c.size.height);
    // Centring does not hold the panel inside the area: 320 on a width of 300 gives (300 - 320) /
    // 2 = -10.
    const Point p = centred(s, c.area);
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
}

// The default bar is 60 narrower than its area, 1920 giving 1860. A requested width may go up to
// the full 1920 and down to 400.
TEST(ModeSizes, BarSizeAndBarWidthLimits) {
  EXPECT_EQ(bar_size(kFullHd).width, 1860);
  EXPECT_EQ(bar_size(kFullHd).height, 64);
  EXPECT_EQ(bar_size({0, 0, 1280, 720}).width, 1220);
  EXPECT_EQ(bar_size(kNoMonitorArea).width, 1340);

  EXPECT_EQ(bar_width_within_limits(300, kFullHd), 400);
  EXPECT_EQ(bar_width_within_limits(5000, kFullHd), 1920);
  EXPECT_EQ(bar_width_within_limits(1000.5, kFullHd), 1000.5);
  EXPECT_EQ(bar_width_within_limits(-20, kFullHd), 400);
  // The area wins over the minimum on a monitor narrower than a minimum bar.
  EXPECT_EQ(bar_width_within_limits(300, {0, 0, 350, 600}), 350);
}

// The size is set between making the window resizable and fixing it again, so the recorded order
// is part of what is checked.
TEST(ResizeSequence, RunsTheFourStepsInOrder) {
  fakes::StepFailingWindow w;
  const Status st = resize_and_move(w, {1860, 64}, {60, 1016});
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_resizable true", "set_size 1860 64", "set_position 60 1016",
                                               "set_resizable false"}));
  EXPECT_FALSE(w.resizable);
  EXPECT_EQ(w.width, 1860);
  EXPECT_EQ(w.y, 1016);
}

// A failure ends the sequence without undoing anything. If set_size fails, the window stays
// resizable at its old size and place, and the caller gets that step's error.
TEST(ResizeSequence, StopsAtTheFirstFailingStepAndKeepsTheDoneOnes) {
  struct Case {
    const char* failing_call;
    // Counts the failing call too, since the fake records a call before failing it.
    std::size_t calls_made;
    bool left_resizable;
    bool sized;
    bool moved;
  };
  const Case cases[] = {
      {"set_resizable true", 1, false, false, false},
      {"set_size 1860 64", 2, true, false, false},
      {"set_position 60 1016", 3, true, true, false},
      {"set_resizable false", 4, true, true, true},
  };
  const std::vector<std::string> all = {"set_resizable true", "set_size 1860 64", "set_position 60 1016",
                                        "set_resizable false"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_call);
    fakes::StepFailingWindow w;
    w.failing_call = c.failing_call;
    const Status st = resize_and_move(w, {1860, 64}, {60, 1016});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), fakes::StepFailingWindow::failure_text(c.failing_call));
    // The calls made must be exactly the leading part of the full sequence, so a step tried after
    // the failure shows up here.
    EXPECT_EQ(w.calls, std::vector<std::string>(all.begin(), all.begin() + c.calls_made));
    EXPECT_EQ(w.resizable, c.left_resizable);
    EXPECT_EQ(w.width == 1860, c.sized);
    EXPECT_EQ(w.x == 60 && w.y == 1016, c.moved);
  }
}

}  // namespace
}  // namespace zb::window
