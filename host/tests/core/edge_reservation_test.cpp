// Which bar places reserve an edge of the screen, and the values the window manager gets.
#include "window/edge_reservation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zb::window {
namespace {

constexpr PixelRect kFullHd{0, 0, 1920, 1080};

// Rectangles are x, y, width and height. An empty `want` means that the place reserves nothing,
// which differs from a reservation of zero height.
struct Case {
  std::string name;
  PixelRect window;
  PixelRect monitor;
  long screen_width;
  long screen_height;
  double scale;
  std::optional<EdgeReservation> want;
};

// The third value is the height taken at the top, the ninth and tenth the first and last column it
// covers. The last column is included: a bar at x 60 that is 1860 wide ends at 60 + 1860 - 1 =
// 1919.
EdgeReservation top(long height, long from, long to) { return {0, 0, height, 0, 0, 0, 0, 0, from, to, 0, 0}; }
// The same layout for the bottom: the height is the fourth value and the columns are the last two.
EdgeReservation bottom(long height, long from, long to) { return {0, 0, 0, height, 0, 0, 0, 0, 0, 0, from, to}; }

// The height runs from the screen's edge to the bar's far side, gap included: y 30 plus 64 gives
// 94. The snap distance is 30 at scale 1 and 60 at scale 2, where 60 + 128 gives 188. Columns are
// cut to the monitor, so a bar at x -100 covers 0 to 1759. Touching an edge is not enough: a
// window 364 high at y 0 reserves nothing.
const Case kCases[] = {
    {"docked_top_reserves_its_height_over_its_width", {60, 0, 1860, 64}, kFullHd, 1920, 1080, 1, top(64, 60, 1919)},
    {"docked_bottom_counts_from_the_screen_bottom", {60, 1016, 1860, 64}, kFullHd, 1920, 1080, 1, bottom(64, 60, 1919)},
    {"within_the_snap_distance_reserves_down_to_the_bar", {0, 30, 1860, 64}, kFullHd, 1920, 1080, 1, top(94, 0, 1859)},
    {"beyond_the_snap_distance_reserves_nothing", {0, 31, 1860, 64}, kFullHd, 1920, 1080, 1, std::nullopt},
    {"middle_of_the_screen_reserves_nothing", {30, 500, 1860, 64}, kFullHd, 1920, 1080, 1, std::nullopt},
    {"a_panel_sized_window_reserves_nothing", {600, 0, 720, 840}, kFullHd, 1920, 1080, 1, std::nullopt},
    {"results_panel_height_reserves_nothing", {60, 0, 1860, 364}, kFullHd, 1920, 1080, 1, std::nullopt},
    {"scale_two_counts_physical_pixels", {120, 952, 1800, 128}, {0, 0, 1920, 1080}, 1920, 1080, 2,
     bottom(128, 120, 1919)},
    {"scale_two_snap_distance_is_doubled", {0, 60, 1800, 128}, kFullHd, 1920, 1080, 2, top(188, 0, 1799)},
    // Two monitors side by side: the range stays on the bar's monitor.
    {"right_monitor_top_range_stays_on_it", {1980, 0, 1860, 64}, {1920, 0, 1920, 1080}, 3840, 1080, 1,
     top(64, 1980, 3839)},
    // A shorter monitor beside a taller one: its bottom is not the screen's bottom.
    {"bottom_of_a_shorter_monitor_reserves_nothing", {1980, 704, 1860, 64}, {1920, 0, 1920, 768}, 3840, 1080, 1,
     std::nullopt},
    // The lower of two stacked monitors: its top is inside the screen.
    {"top_of_a_lower_monitor_reserves_nothing", {60, 1080, 1860, 64}, {0, 1080, 1920, 1080}, 1920, 2160, 1,
     std::nullopt},
    {"lower_monitor_bottom_reserves", {60, 2096, 1860, 64}, {0, 1080, 1920, 1080}, 1920, 2160, 1,
     bottom(64, 60, 1919)},
    {"a_bar_partly_off_the_monitor_keeps_the_visible_range", {-100, 0, 1860, 64}, kFullHd, 1920, 1080, 1,
     top(64, 0, 1759)},
    {"a_bar_entirely_beside_the_screen_reserves_nothing", {2000, 0, 1860, 64}, kFullHd, 1920, 1080, 1,
     std::nullopt},
    {"no_scale_reserves_nothing", {60, 0, 1860, 64}, kFullHd, 1920, 1080, 0, std::nullopt},
};

class EdgeReservationTest : public ::testing::TestWithParam<Case> {};

TEST_P(EdgeReservationTest, Reserves) {
  const Case& c = GetParam();
  EXPECT_EQ(edge_reservation(c.window, c.monitor, c.screen_width, c.screen_height, c.scale), c.want);
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Places, EdgeReservationTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zb::window
