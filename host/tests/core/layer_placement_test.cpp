// Which bar places dock as a layer surface, and the anchors, margins and strip they get.
#include "window/layer_placement.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zb::window {
namespace {

constexpr Area kFullHd{0, 0, 1920, 1080};
constexpr Area kRightMonitor{1920, 0, 1280, 1024};
constexpr Size kBar{1860, 64};

// The position is given in desktop coordinates, while the margins in want count from the monitor's
// own edges.
struct Case {
  std::string name;
  Point position;
  Size size;
  Area area;
  // When off, the bar floats even if it lies exactly on an edge.
  bool reserve;
  LayerPlacement want;
};

// A floating surface is held by its top and left margins alone. It reserves no strip, which the
// zone of -1 stands for, and its margins may be negative or reach past the monitor.
LayerPlacement floating(int top, int left) { return {DockEdge::None, top, 0, left, 0, -1}; }
// A docked bar is held by both side margins, which together fix its width. The reserved strip is
// the bar's height of 64 and does not grow with the gap.
LayerPlacement docked_top(int gap, int left, int right) { return {DockEdge::Top, gap, 0, left, right, 64}; }
LayerPlacement docked_bottom(int gap, int left, int right) { return {DockEdge::Bottom, 0, gap, left, right, 64}; }

// The side margins are what the bar leaves free: 1000 wide at 100 on a width of 1920 gives 1920 -
// 100 - 1000 = 820 on the right. On the second monitor 1980 becomes 1980 - 1920 = 60. A gap of 30
// still docks and 31 floats, and the results panel, 364 high, floats although it touches the top
// edge.
const Case kCases[] = {
    {"top_edge_docks_with_its_place_kept_by_the_side_margins", {60, 0}, kBar, kFullHd, true, docked_top(0, 60, 0)},
    {"left_end_of_the_top_edge", {0, 0}, kBar, kFullHd, true, docked_top(0, 0, 60)},
    {"bottom_edge_docks_from_the_bottom", {60, 1016}, kBar, kFullHd, true, docked_bottom(0, 60, 0)},
    {"within_the_snap_distance_keeps_the_gap_as_margin", {30, 30}, kBar, kFullHd, true, docked_top(30, 30, 30)},
    {"beyond_the_snap_distance_floats", {30, 31}, kBar, kFullHd, true, floating(31, 30)},
    {"middle_of_the_screen_floats", {30, 508}, kBar, kFullHd, true, floating(508, 30)},
    {"reservation_off_floats_at_the_edge", {60, 0}, kBar, kFullHd, false, floating(0, 60)},
    {"settings_panel_floats_where_centred", {600, 120}, {720, 840}, kFullHd, true, floating(120, 600)},
    {"results_panel_at_the_top_floats", {60, 0}, {1860, 364}, kFullHd, true, floating(0, 60)},
    {"narrower_bar_keeps_its_width_through_the_right_margin", {100, 1016}, {1000, 64}, kFullHd, true,
     docked_bottom(0, 100, 820)},
    {"second_monitor_counts_from_its_own_corner", {1980, 0}, {1220, 64}, kRightMonitor, true, docked_top(0, 60, 0)},
    {"second_monitor_bottom_is_its_own", {1980, 960}, {1220, 64}, kRightMonitor, true, docked_bottom(0, 60, 0)},
    {"fractional_place_rounds_to_pixels", {60.4, 12.6}, kBar, kFullHd, true, docked_top(13, 60, 0)},
    {"a_bar_beside_its_monitor_floats", {2000, 0}, kBar, kFullHd, true, floating(0, 2000)},
    {"above_the_monitor_floats", {60, -10}, kBar, kFullHd, true, floating(-10, 60)},
};

class LayerPlacementTest : public ::testing::TestWithParam<Case> {};

TEST_P(LayerPlacementTest, Places) {
  const Case& c = GetParam();
  const LayerPlacement got = layer_placement(c.position, c.size, c.area, c.reserve);
  // The message spells out each field, because a bare mismatch would not tell which margin is
  // wrong.
  EXPECT_EQ(got, c.want) << "edge " << static_cast<int>(got.edge) << " margins t" << got.margin_top << " b"
                         << got.margin_bottom << " l" << got.margin_left << " r" << got.margin_right << " zone "
                         << got.exclusive_zone;
}

// The case names end up in the test names, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Places, LayerPlacementTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zb::window
