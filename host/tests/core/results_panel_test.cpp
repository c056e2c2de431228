// The results panel's window: growth down or up from the bar's place, once, to the largest
// panel; the shape that follows the rows; the exact way back; and other modes taking the window
// while the panel is open.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_config_files.hpp"
#include "fakes/fake_shell.hpp"
#include "window/results_panel.hpp"

namespace zb {
namespace {

using Calls = std::vector<std::string>;

TEST(ResultsGrowth, DirectionRoomAndLimit) {
  const window::Area full{0, 0, 1920, 1080};
  const window::Area small{0, 0, 1024, 600};
  struct Case {
    const char* what;
    window::Area area;
    WindowPlacement bar;
    bool upward;
    double panel;
    window::Point position;
  };
  // The middle of the bar decides the way: at 475 it lies at 507, above the monitor's 540, and at
  // 510 it lies at 542, below it. Growing up moves the window by the panel's height, 1016 - 480 =
  // 536. On the small screen the room is what remains beside the bar, 600 - 200 - 64 = 336 below
  // it or 320 above. The last case has an area that starts at 1080, so places count from the
  // area's own top.
  const Case cases[] = {
      {"bar at the top grows down to the largest panel", full, {30, 0, 1860, 64}, false, 480, {30, 0}},
      {"bar at the bottom grows up, strip kept", full, {30, 1016, 1860, 64}, true, 480, {30, 536}},
      {"bar just above the middle grows down", full, {30, 475, 1860, 64}, false, 480, {30, 475}},
      {"bar just below the middle grows up", full, {30, 510, 1860, 64}, true, 480, {30, 30}},
      {"panel cut to the room below the bar", small, {0, 200, 964, 64}, false, 336, {0, 200}},
      {"panel cut to the room above the bar", small, {0, 320, 964, 64}, true, 320, {0, 0}},
      {"second monitor below the first", {0, 1080, 1920, 1080}, {30, 2096, 1860, 64}, true, 480, {30, 1616}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const window::ResultsGrowth g = window::grow_for_results(c.bar, c.area);
    EXPECT_EQ(g.upward, c.upward);
    EXPECT_DOUBLE_EQ(g.panel, c.panel);
    EXPECT_DOUBLE_EQ(g.position.x, c.position.x);
    EXPECT_DOUBLE_EQ(g.position.y, c.position.y);
    EXPECT_DOUBLE_EQ(g.size.width, c.bar.width);
    EXPECT_DOUBLE_EQ(g.size.height, c.bar.height + g.panel);
    // The strip stays at its row on screen.
    EXPECT_DOUBLE_EQ(g.position.y + (g.upward ? g.panel : 0), c.bar.y);
  }
}

TEST(ResultsGrowth, NoRoomLeavesTheBarAsItIs) {
  // The area is exactly the bar, so neither side has room and the panel gets height 0.
  const window::ResultsGrowth g = window::grow_for_results({0, 1016, 1000, 64}, {0, 1016, 1000, 64});
  EXPECT_DOUBLE_EQ(g.panel, 0);
  EXPECT_DOUBLE_EQ(g.size.height, 64);
  EXPECT_DOUBLE_EQ(g.position.y, 1016);
  EXPECT_EQ(window::results_shape(g, 64, 10, 100, 200).size(), 1u) << "the strip alone";
}

TEST(ResultsShape, StripAndPanelNextToItCutToTheWindow) {
  using R = std::array<double, 4>;
  // Turns a rectangle into an array, so a single comparison covers all four numbers.
  const auto rect = [](const WindowRect& r) { return R{r.x, r.y, r.width, r.height}; };
  // Both windows are 364 tall, a strip of 64 and room for a panel of 300.
  const window::ResultsGrowth down{{1000, 364}, {0, 0}, false, 300};
  const window::ResultsGrowth up{{1000, 364}, {0, 0}, true, 300};
  struct Case {
    const char* what;
    window::ResultsGrowth g;
    double x, width, height;
    R strip, panel;
  };
  // Places are relative to the window. Growing up, the strip sits at 300 and a panel of 120 starts
  // at 300 - 120 = 180, touching it. One of 900 is cut to 300 and starts at 0. Columns from 800
  // that are 500 wide would end at 1300, so 200 remain of the 1000.
  const Case cases[] = {
      {"below the strip, as tall as the rows", down, 200, 500, 120, {0, 0, 1000, 64}, {200, 64, 500, 120}},
      {"above the strip, its far edge up from the strip", up, 100, 400, 120, {0, 300, 1000, 64}, {100, 180, 400, 120}},
      {"a panel taller than the window's room is cut to it", up, 100, 400, 900, {0, 300, 1000, 64}, {100, 0, 400, 300}},
      {"columns cut to the window's width", up, 800, 500, 300, {0, 300, 1000, 64}, {800, 0, 200, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parts = window::results_shape(c.g, 64, c.x, c.width, c.height);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(rect(parts[0]), c.strip);
    EXPECT_EQ(rect(parts[1]), c.panel);
  }
  EXPECT_EQ(window::results_shape(down, 64, 200, 500, 0).size(), 1u) << "no rows yet: the strip alone";
}

// Runs the real dispatcher with all commands over a fake shell. The bar member refers to a window
// inside shell, so shell has to be declared first.
struct Harness {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  fakes::FakeConfigFiles files;
  Services services;
  std::unique_ptr<Dispatcher> dispatcher;
  fakes::FakeWindow& bar = shell.main();

  Harness() {
    services.files = &files;
    dispatcher = std::make_unique<Dispatcher>(all_commands(), shell, state, services, tasks);
  }
  // Runs the queued tasks before it returns, so a command's whole effect is visible to the next
  // line. A command that never answers gives an error and can't be mistaken for success.
  Answer call(std::string_view name, const Json& args = Json::object()) {
    std::optional<Answer> answer;
    dispatcher->dispatch(name, args, "main", [&](Answer a) { answer = std::move(a); });
    tasks.run_all();
    return answer ? std::move(*answer) : make_error("no answer");
  }
  // Sets the fields directly, so placing the bar leaves nothing in the recorded calls.
  void place(double x, double y, double w, double h) {
    bar.x = x, bar.y = y, bar.width = w, bar.height = h;
  }
};

TEST(OpenResults, GrowsDownFromATopBarOnceAndShapesItToTheStripAndThePanel) {
  Harness h;
  h.place(30, 0, 1860, 64);
  const Answer a = h.call("open_results", {{"x", 200}, {"width", 560}, {"height", 250}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), (Json{{"direction", "down"}, {"height", 480}, {"barX", 30}, {"barY", 0}}));
  // All readings come before the first change, and the shape comes last, when the window has its
  // new size. The height is 64 + 480 = 544 although the rows need only 250: the window takes the
  // largest panel at once, and the shape hides the rest.
  EXPECT_EQ(h.bar.calls, (Calls{"current_monitor", "outer_position", "scale_factor", "size", "set_resizable true",
                                "set_size 1860 544", "set_position 30 0", "set_resizable false",
                                "set_shape 0,0,1860,64 200,64,560,250"}));
  // Rows come and go as the person types: the shape follows, the window stays as it is.
  for (const double rows : {90.0, 400.0, 30.0}) {
    h.bar.calls.clear();
    ASSERT_TRUE(h.call("open_results", {{"x", 200}, {"width", 560}, {"height", rows}}).ok());
    EXPECT_EQ(h.bar.calls, (Calls{"current_monitor", "set_shape 0,0,1860,64 200,64,560," + fakes::FakeWindow::num(rows)}));
  }
}

TEST(OpenResults, GrowsUpFromABottomBarAtScaleTwoAndGoesBackExactly) {
  Harness h;
  // 3840 x 2160 at scale 2 is 1920 x 1080 in the bar's units, so the expected places are those of
  // a plain monitor of that size.
  h.bar.monitor = MonitorInfo{0, 0, 3840, 2160, 2};
  h.bar.scale = 2;
  h.place(30, 1016, 1860, 64);
  ASSERT_TRUE(h.call("open_results", {{"x", 100}, {"width", 500}, {"height", 200}}).ok());
  EXPECT_DOUBLE_EQ(h.bar.y, 536);
  EXPECT_DOUBLE_EQ(h.bar.height, 544);
  // More rows: the answer still names the bar's first place, not the grown window's.
  const Answer more = h.call("open_results", {{"x", 100}, {"width", 500}, {"height", 300}});
  ASSERT_TRUE(more.ok());
  EXPECT_EQ(more.value()["direction"], "up");
  EXPECT_EQ(more.value()["barY"], 1016) << "the bar's place, not the grown window's";
  EXPECT_DOUBLE_EQ(h.bar.y, 536);
  EXPECT_DOUBLE_EQ(h.bar.height, 544);
  ASSERT_EQ(h.bar.shape.size(), 2u);
  // The strip lies at 480 within the grown window, and 480 - 300 = 180.
  EXPECT_DOUBLE_EQ(h.bar.shape[1].y, 180) << "the panel's far edge 300 above the strip";

  h.bar.calls.clear();
  ASSERT_TRUE(h.call("close_results").ok());
  // The shape is lifted first, then the size and the place kept from before the growth are put
  // back.
  EXPECT_EQ(h.bar.calls, (Calls{"set_shape", "set_resizable true", "set_size 1860 64", "set_position 30 1016",
                                "set_resizable false"}));
  EXPECT_TRUE(h.bar.shape.empty());
  EXPECT_TRUE(h.files.calls.empty()) << "the stored bar position is never touched";

  h.bar.calls.clear();
  ASSERT_TRUE(h.call("close_results").ok());
  EXPECT_TRUE(h.bar.calls.empty()) << "closing a closed panel does nothing";
}

// At 700 the bar has 316 below it and 700 above, so it opens up, cut to 480. In the other cases
// the chosen side has more than 480 as well, so the height is the limit each time.
TEST(ResultsRoom, NamesTheWayAndTheRoomWithoutTouchingTheWindow) {
  struct Case {
    double y;
    const char* direction;
    double height;
  };
  // A 1920 x 1080 monitor: the panel opens away from the nearer edge, at most 480 tall.
  for (const Case c : {Case{0, "down", 480}, Case{1016, "up", 480}, Case{700, "up", 480}, Case{300, "down", 480},
                       Case{100, "down", 480}}) {
    SCOPED_TRACE(c.y);
    Harness h;
    h.place(30, c.y, 1860, 64);
    const Answer a = h.call("results_room");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value(), (Json{{"direction", c.direction}, {"height", c.height}}));
    // Reading the window is allowed here; a call that sets something is not.
    for (const std::string& call : h.bar.calls) EXPECT_FALSE(call.starts_with("set_")) << call;
    EXPECT_FALSE(h.state.bar_before_results);
  }
}

TEST(ResultsRoom, AnOpenPanelIsReckonedFromTheBarsOwnPlaceAsOpenResultsDoes) {
  Harness h;
  h.place(30, 1016, 1860, 64);
  const Answer room = h.call("results_room");
  const Answer opened = h.call("open_results", {{"x", 100}, {"width", 500}, {"height", 200}});
  ASSERT_TRUE(opened.ok());
  // By now the window itself stands at 536 and is 544 tall. The answer has to come from the bar's
  // remembered place, or the page would be told of another room than the one in use.
  const Answer again = h.call("results_room");
  ASSERT_TRUE(room.ok() && again.ok());
  for (const Answer* a : {&room, &again}) {
    EXPECT_EQ(a->value()["direction"], opened.value()["direction"]);
    EXPECT_EQ(a->value()["height"], opened.value()["height"]);
  }
}

TEST(OpenResults, BadSizesAreRefusedAndChangeNothing) {
  Harness h;
  h.place(30, 0, 1860, 64);
  // A negative place, a width of 0 and a negative height are each refused.
  const Json bad[] = {
      {{"x", -1}, {"width", 100}, {"height", 100}},
      {{"x", 0}, {"width", 0}, {"height", 100}},
      {{"x", 0}, {"width", 100}, {"height", -5}},
  };
  for (const Json& args : bad) EXPECT_EQ(h.call("open_results", args).error(), "taille du panneau invalide") << args;
  // Not even a reading was made, so the sizes are checked before the window is asked for anything.
  EXPECT_TRUE(h.bar.calls.empty());
  EXPECT_FALSE(h.state.bar_before_results);
}

TEST(OpenResults, AFailedReadingLeavesNoWayBackBehind) {
  Harness h;
  // The error passes through as it is, and no place is remembered, since a later close would move
  // the bar there.
  h.bar.fail["outer_position"] = "pas de position";
  EXPECT_EQ(h.call("open_results", {{"x", 0}, {"width", 100}, {"height", 100}}).error(), "pas de position");
  EXPECT_FALSE(h.state.bar_before_results);
}

// Both commands give the window a size and place of their own. A way back left over from the panel
// would let a later close_results pull the window out of the new mode.
TEST(OpenResults, AnotherModeTakesTheWindowWholeAndDropsTheWayBack) {
  for (const char* command : {"set_ui_mode", "restore_bar"}) {
    SCOPED_TRACE(command);
    Harness h;
    h.place(30, 1016, 1860, 64);
    ASSERT_TRUE(h.call("open_results", {{"x", 0}, {"width", 100}, {"height", 100}}).ok());
    // Each command needs its own arguments: a mode for one, a place for the other.
    const Json args = std::string(command) == "set_ui_mode" ? Json{{"mode", "settings"}} : Json{{"x", 5}, {"y", 6}};
    ASSERT_TRUE(h.call(command, args).ok());
    EXPECT_TRUE(h.bar.shape.empty());
    EXPECT_FALSE(h.state.bar_before_results);
    // Cleared so that only calls made by close_results itself would show up.
    h.bar.calls.clear();
    ASSERT_TRUE(h.call("close_results").ok());
    EXPECT_TRUE(h.bar.calls.empty()) << "the panel's way back is gone";
  }
}

}  // namespace
}  // namespace zb
