// The bar window commands through the real command table and dispatcher, on a fake shell.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_config_files.hpp"
#include "fakes/fake_key_sender.hpp"
#include "fakes/fake_shell.hpp"
#include "fakes/step_failing_window.hpp"

namespace zb {
namespace {

using Calls = std::vector<std::string>;

// Must agree with the default dir of FakeConfigFiles, whose map is keyed by whole paths; otherwise
// a stored position would not be found.
const std::string kPosPath = "/home/u/.config/com.zibrel.toolbar/bar_pos.txt";

// Runs one command at a time against fakes the test can change between calls. The dispatcher works
// on the same services object, so setting services.files or services.keys to null later takes
// effect at the next call.
struct Harness {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  fakes::FakeConfigFiles files;
  fakes::FakeKeySender keys;
  Services services;
  std::unique_ptr<Dispatcher> dispatcher;
  // Not owned: shell.windows holds the window, and erasing "main" there leaves this pointer
  // dangling.
  fakes::StepFailingWindow* bar = nullptr;

  Harness() {
    services.files = &files;
    services.keys = &keys;
    auto w = std::make_unique<fakes::StepFailingWindow>();
    bar = w.get();
    shell.windows["main"] = std::move(w);
    dispatcher = std::make_unique<Dispatcher>(all_commands(), shell, state, services, tasks);
  }

  // Sends the command and gives back its answer in one step. The callback writes into a local of
  // this call, so the queued tasks must run before it returns.
  Answer call(std::string_view name, const Json& args = Json::object(), std::string caller = "main") {
    std::optional<Answer> answer;
    const bool handled = dispatcher->dispatch(name, args, std::move(caller), [&](Answer a) { answer = std::move(a); });
    EXPECT_TRUE(handled) << name;
    // A command may answer from a queued task; without this its answer would be missing below.
    tasks.run_all();
    if (!answer) return make_error("no answer");
    return std::move(*answer);
  }
};

// The full call record of a successful resize: the monitor is asked first, then the window is made
// resizable, sized, moved and fixed again. Comparing with the whole list also catches extra or
// reordered calls.
Calls placed(const std::string& size, const std::string& position) {
  return {"current_monitor", "set_resizable true", "set_size " + size, "set_position " + position,
          "set_resizable false"};
}

// --- set_ui_mode ---------------------------------------------------------------------------

struct ModeCase {
  const char* name;
  std::optional<MonitorInfo> monitor;
  const char* mode;
  const char* stored;  // bar_pos.txt content, nullptr: no file
  // Both are written as the fake records them, two numbers with a space between, in logical units.
  std::string size;
  std::string position;
};

class UiModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(UiModes, SizeAndPlaceOnTheCurrentMonitor) {
  const ModeCase& c = GetParam();
  Harness h;
  h.bar->monitor = c.monitor;
  if (c.stored) h.files.files[kPosPath] = c.stored;
  const auto files_before = h.files.files;

  const Answer a = h.call("set_ui_mode", {{"mode", c.mode}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), Json(nullptr));
  EXPECT_EQ(h.bar->calls, placed(c.size, c.position));
  EXPECT_FALSE(h.bar->resizable);
  EXPECT_EQ(h.files.files, files_before) << "reading the position never writes";
}

// Origin, size in physical pixels and scale. The area used for placing is the size divided by the
// scale: 1920 x 1080 at 1.5 is 1280 x 720.
constexpr MonitorInfo kFullHd{0, 0, 1920, 1080, 1};
constexpr MonitorInfo kFullHdAt150{0, 0, 1920, 1080, 1.5};
constexpr MonitorInfo kSvga{0, 0, 800, 600, 1};
constexpr MonitorInfo kUhdAt200{0, 0, 3840, 2160, 2};

// The bar is 60 narrower than the area: 1920 gives 1860, 1280 gives 1220. That leaves x from 0 to
// 60 and y from 0 to the height less 64. A stored 45 1000 on full HD lies 15 from 60 and 16 from
// 1016, both within the snap distance of 30, so it becomes 60 1016; a y of 500 is far from both
// ends and stays. The other modes are centred, (1920 - 560) / 2 = 680, and their height is held to
// the area less 24: 720 gives 696, placed at 12.
INSTANTIATE_TEST_SUITE_P(
    WindowCommands, UiModes,
    ::testing::Values(
        ModeCase{"bar_full_hd_nothing_stored", kFullHd, "bar", nullptr, "1860 64", "0 0"},
        ModeCase{"picker_full_hd", kFullHd, "picker", nullptr, "560 640", "680 220"},
        ModeCase{"settings_full_hd", kFullHd, "settings", nullptr, "720 840", "600 120"},
        ModeCase{"bar_scale_1_5", kFullHdAt150, "bar", nullptr, "1220 64", "0 0"},
        ModeCase{"picker_scale_1_5", kFullHdAt150, "picker", nullptr, "560 640", "360 40"},
        ModeCase{"settings_scale_1_5", kFullHdAt150, "settings", nullptr, "720 696", "280 12"},
        ModeCase{"picker_800x600", kSvga, "picker", nullptr, "560 576", "120 12"},
        ModeCase{"settings_800x600", kSvga, "settings", nullptr, "720 576", "40 12"},
        ModeCase{"bar_scale_2_uses_the_logical_area", kUhdAt200, "bar", "45 1000", "1860 64", "60 1016"},
        ModeCase{"bar_no_monitor", std::nullopt, "bar", nullptr, "1340 64", "0 0"},
        ModeCase{"bar_no_monitor_right_limit", std::nullopt, "bar", "700 500", "1340 64", "60 0"},
        ModeCase{"bar_stored_position_snapped", kFullHd, "bar", "45 1000", "1860 64", "60 1016"},
        ModeCase{"bar_stored_kept_between_edges", kFullHd, "bar", "10 500", "1860 64", "0 500"},
        ModeCase{"bar_stored_far_outside_limited", kFullHd, "bar", "2500 -50", "1860 64", "60 0"},
        ModeCase{"bar_scale_1_5_limited_to_the_smaller_area", kFullHdAt150, "bar", "45 1000", "1220 64", "60 656"},
        ModeCase{"bar_unreadable_file_is_origin", kFullHd, "bar", "10,20", "1860 64", "0 0"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The text is compared exactly, case and spaces included. The monitor is asked before the mode is
// judged, which is why one call is recorded, but the window is not resized.
TEST(SetUiMode, OtherModeTextsAreRefusedAndTheWindowIsUntouched) {
  for (const char* mode : {"Bar", "PICKER", "bar ", "", "panel"}) {
    SCOPED_TRACE(mode);
    Harness h;
    const Answer a = h.call("set_ui_mode", {{"mode", mode}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "mode inconnu");
    EXPECT_EQ(h.bar->calls, Calls{"current_monitor"});
    EXPECT_TRUE(h.files.calls.empty()) << "the position file is not read for a refused mode";
  }
}

// A missing argument is found earlier than an unknown mode: here not even the monitor is asked.
TEST(SetUiMode, MissingModeIsRejectedBeforeTheWindowIsTouched) {
  Harness h;
  const Answer a = h.call("set_ui_mode", Json::object());
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.error().find("mode"), std::string::npos) << a.error();
  EXPECT_TRUE(h.bar->calls.empty());
}

TEST(WindowCommands, MonitorQueryFailureEndsEachGeometryCommandUntouched) {
  struct Case {
    const char* command;
    Json args;
  };
  const Case cases[] = {
      {"set_ui_mode", {{"mode", "bar"}}},
      {"set_ui_mode", {{"mode", "picker"}}},
      {"restore_bar", {{"x", 5}, {"y", 6}}},
      {"set_bar_width", {{"width", 900}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Harness h;
    h.bar->fail["current_monitor"] = "moniteur introuvable";
    const Answer a = h.call(c.command, c.args);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "moniteur introuvable");
    // A failed query is not treated as having no monitor, which would go on with the fallback
    // area.
    EXPECT_EQ(h.bar->calls, Calls{"current_monitor"});
  }
}

TEST(WindowCommands, EachResizeStepFailureIsAnsweredWithItsText) {
  const char* steps[] = {"set_resizable true", "set_size 560 640", "set_position 680 220", "set_resizable false"};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i]);
    Harness h;
    // failing_call matches the whole recorded text, which lets the first and the last
    // set_resizable fail separately; fail goes by operation name.
    h.bar->failing_call = steps[i];
    const Answer a = h.call("set_ui_mode", {{"mode", "picker"}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), fakes::StepFailingWindow::failure_text(steps[i]));
    Calls expected{"current_monitor"};
    // The failing step is itself recorded, hence i + 1: with i = 1 the list ends at set_size,
    // three calls in all.
    expected.insert(expected.end(), steps, steps + i + 1);
    EXPECT_EQ(h.bar->calls, expected) << "nothing runs after the failing step";
  }
}

TEST(WindowCommands, GeometryCommandsFromAGoneWindowAnswerAnError) {
  for (const char* command : {"set_ui_mode", "restore_bar", "set_bar_width", "toggle_always_on_top"}) {
    SCOPED_TRACE(command);
    Harness h;
    // One argument object serves all four commands, so that none of them can fail for a missing
    // argument instead of the missing window.
    const Answer a = h.call(command, {{"mode", "bar"}, {"x", 1}, {"y", 2}, {"width", 500}}, "gone");
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), kWindowGone);
    EXPECT_TRUE(h.bar->calls.empty());
  }
}

// --- restore_bar and set_bar_width -------------------------------------------------------

TEST(RestoreBar, PutsTheBarExactlyWhereAskedWithoutSnapping) {
  struct Case {
    const char* name;
    std::optional<MonitorInfo> monitor;
    double x, y;
    std::string size, position;
  };
  // The near_an_edge case separates this from the stored path: there 10 1000 would snap to 0 1016,
  // and here it stays. Positions off the screen are not pulled back either, while the bar's width
  // still follows the monitor.
  const Case cases[] = {
      {"off_screen", kFullHd, -500, 3000, "1860 64", "-500 3000"},
      {"near_an_edge_is_not_snapped", kFullHd, 10, 1000, "1860 64", "10 1000"},
      {"fractional", kFullHdAt150, 12.5, 7.25, "1220 64", "12.5 7.25"},
      {"no_monitor", std::nullopt, 300, 400, "1340 64", "300 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.bar->monitor = c.monitor;
    const Answer a = h.call("restore_bar", {{"x", c.x}, {"y", c.y}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(h.bar->calls, placed(c.size, c.position));
    EXPECT_TRUE(h.files.calls.empty()) << "restore_bar works from the page's note, not the file";
  }
}

// With no monitor the area falls back to 1400 x 64, which is where the bar's width of 1340 and its
// y limit of 64 - 64 = 0 come from in the mode cases.
TEST(BarArea, AnswersTheLogicalAreaOfTheWindowsMonitorAndTheSnapDistanceWithoutTouchingIt) {
  struct Case {
    const char* name;
    std::optional<MonitorInfo> monitor;
    const char* answer;
  };
  const Case cases[] = {
      {"full_hd", kFullHd, R"({"x":0.0,"y":0.0,"width":1920.0,"height":1080.0,"snap":30.0})"},
      {"scale_2", kUhdAt200, R"({"x":0.0,"y":0.0,"width":1920.0,"height":1080.0,"snap":30.0})"},
      {"second_monitor", MonitorInfo{1920, 0, 1280, 1024, 1}, R"({"x":1920.0,"y":0.0,"width":1280.0,"height":1024.0,"snap":30.0})"},
      {"no_monitor", std::nullopt, R"({"x":0.0,"y":0.0,"width":1400.0,"height":64.0,"snap":30.0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.bar->monitor = c.monitor;
    const Answer a = h.call("bar_area");
    ASSERT_TRUE(a.ok()) << a.error();
    // Compared as text, which also fixes the key order and the decimal form 0.0.
    EXPECT_EQ(a.value().dump(), c.answer);
    EXPECT_EQ(h.bar->calls, Calls{"current_monitor"});
  }
  Harness failing;
  failing.bar->fail["current_monitor"] = "moniteur introuvable";
  EXPECT_EQ(failing.call("bar_area").error(), "moniteur introuvable");
  Harness gone;
  EXPECT_EQ(gone.call("bar_area", Json::object(), "gone").error(), kWindowGone);
}

// The width is held between 400 and the area's width, here 1920, so 300 becomes 400 and 5000
// becomes 1920.
TEST(SetBarWidth, WidthWithinLimitsAtTheSnappedStoredPosition) {
  struct Case {
    double width;
    const char* stored;
    std::string size, position;
  };
  // In the last case 45 moves to 60, the right limit of the full 1860 bar; for a width of 1000.5
  // that limit would be 919.5 and 45 would stay. The position is thus worked out from the default
  // width, not from the one asked for.
  const Case cases[] = {
      {300, nullptr, "400 64", "0 0"},
      {5000, nullptr, "1920 64", "0 0"},
      {1000.5, "45 1000", "1000.5 64", "60 1016"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Harness h;
    if (c.stored) h.files.files[kPosPath] = c.stored;
    const Answer a = h.call("set_bar_width", {{"width", c.width}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(h.bar->calls, placed(c.size, c.position));
  }
}

// --- bar position commands ---------------------------------------------------------------

TEST(BarPositionCommands, SetWritesTheExactTextAndGetReadsItBack) {
  Harness h;
  // No file has been written yet, so the origin is answered rather than an error.
  const Answer empty = h.call("get_bar_position");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().dump(), R"({"x":0.0,"y":0.0})");

  const Answer set = h.call("set_bar_position", {{"x", 120.5}, {"y", 30}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set.value(), Json(nullptr));
  // Whole numbers are stored without decimals, and read back as 30.0 below.
  EXPECT_EQ(h.files.files.at(kPosPath), "120.5 30");
  EXPECT_EQ(h.files.dirs.count("/home/u/.config/com.zibrel.toolbar"), 1u);

  const Answer got = h.call("get_bar_position");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value().dump(), R"({"x":120.5,"y":30.0})") << "x then y";
}

TEST(BarPositionCommands, StoredAsSentWithoutSnapping) {
  Harness h;
  // Storing keeps even a negative x; limits and snapping are applied when the bar is placed from
  // the file.
  ASSERT_TRUE(h.call("set_bar_position", {{"x", -15.25}, {"y", 7}}).ok());
  EXPECT_EQ(h.files.files.at(kPosPath), "-15.25 7");
  ASSERT_TRUE(h.call("set_bar_position", {{"x", 0}, {"y", 1016}}).ok());
  EXPECT_EQ(h.files.files.at(kPosPath), "0 1016");
  EXPECT_TRUE(h.bar->calls.empty()) << "storing never moves the window";
}

TEST(BarPositionCommands, SetFailuresAreAnsweredAndKeepThePreviousFile) {
  struct Case {
    const char* name;
    void (*setup)(fakes::FakeConfigFiles&);
    const char* error;
  };
  // Only the missing directory gets a prefix; the two file errors are answered word for word.
  const Case cases[] = {
      {"no_config_dir", [](fakes::FakeConfigFiles& f) { f.dir = make_error("no home directory"); },
       "config dir: no home directory"},
      {"create_dirs", [](fakes::FakeConfigFiles& f) { f.fail["create_dirs"] = "Permission denied (os error 13)"; },
       "Permission denied (os error 13)"},
      {"write", [](fakes::FakeConfigFiles& f) { f.fail["write_file_atomic"] = "No space left on device (os error 28)"; },
       "No space left on device (os error 28)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.files.files[kPosPath] = "1 2";
    c.setup(h.files);
    const Answer a = h.call("set_bar_position", {{"x", 120.5}, {"y", 30}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.error);
    EXPECT_EQ(h.files.files.at(kPosPath), "1 2");
  }
}

TEST(BarPositionCommands, SetCreatesTheDirectoryBeforeWriting) {
  Harness h;
  ASSERT_TRUE(h.call("set_bar_position", {{"x", 1}, {"y", 2}}).ok());
  EXPECT_EQ(h.files.calls, (Calls{"config_dir", "create_dirs /home/u/.config/com.zibrel.toolbar",
                                  "write_file_atomic " + kPosPath}));
}

TEST(BarPositionCommands, MissingArgumentsWriteNothing) {
  Harness h;
  const Answer a = h.call("set_bar_position", {{"x", 1}});
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.error().find("`y`"), std::string::npos) << a.error();
  // A number sent as text is refused, not converted.
  const Answer s = h.call("set_bar_position", {{"x", "1"}, {"y", 2}});
  ASSERT_FALSE(s.ok());
  // The config directory was not asked for either: both arguments are checked before any file
  // work.
  EXPECT_TRUE(h.files.calls.empty());
}

TEST(BarPositionCommands, WithoutAFileServiceSetFailsAndGetGivesTheOrigin) {
  Harness h;
  // Setting needs the service and answers an error with the same prefix as an undeterminable
  // directory; getting falls back to the origin, as for a missing file.
  h.services.files = nullptr;
  const Answer set = h.call("set_bar_position", {{"x", 1}, {"y", 2}});
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().rfind("config dir: ", 0), 0u) << set.error();
  const Answer got = h.call("get_bar_position");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value().dump(), R"({"x":0.0,"y":0.0})");
}

// --- window controls ------------------------------------------------------------------------

TEST(ToggleAlwaysOnTop, AnswersFalseThenTrueFromTheStartState) {
  // Each call asks the window for its state, sets the opposite and answers the new state.
  Harness h;
  ASSERT_TRUE(h.bar->on_top) << "the bar starts on top";
  const Answer first = h.call("toggle_always_on_top");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), Json(false));
  EXPECT_FALSE(h.bar->on_top);
  const Answer second = h.call("toggle_always_on_top");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), Json(true));
  EXPECT_TRUE(h.bar->on_top);
}

TEST(ToggleAlwaysOnTop, FailedQueryCountsAsNotOnTop) {
  Harness h;
  // The window really is on top, so the answer true shows that the failed query was read as false
  // and then inverted.
  h.bar->on_top = true;
  h.bar->fail["is_always_on_top"] = "question impossible";
  const Answer a = h.call("toggle_always_on_top");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), Json(true));
  EXPECT_EQ(h.bar->calls, (Calls{"is_always_on_top", "set_always_on_top true"}));
}

TEST(ToggleAlwaysOnTop, FailedSetIsAnsweredAndTheStateKept) {
  Harness h;
  h.bar->fail["set_always_on_top"] = "refusé par le gestionnaire";
  const Answer a = h.call("toggle_always_on_top");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "refusé par le gestionnaire");
  EXPECT_TRUE(h.bar->on_top);
}

TEST(MinimizeWindow, HidesTheBarWhoeverCallsAndNeverFails) {
  {
    Harness h;
    h.bar->visible = true;
    // Called from the splash window, yet the bar is the one hidden: the command goes by the label
    // "main", not by the caller.
    const Answer a = h.call("minimize_window", Json(), "splash");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.value(), Json(nullptr));
    EXPECT_FALSE(h.bar->visible);
    EXPECT_EQ(h.bar->calls, Calls{"hide"}) << "hidden, not minimised or closed";
    EXPECT_TRUE(h.shell.splash().visible);
  }
  {
    Harness h;
    h.bar->visible = true;
    h.bar->fail["hide"] = "cache impossible";
    const Answer a = h.call("minimize_window");
    ASSERT_TRUE(a.ok()) << "a failed hide is ignored";
    EXPECT_EQ(a.value(), Json(nullptr));
  }
  {
    Harness h;
    // Destroys the bar, so h.bar must not be used from here on. The command then finds no window
    // to hide and still answers success.
    h.shell.windows.erase("main");
    const Answer a = h.call("minimize_window", Json(), "splash");
    ASSERT_TRUE(a.ok());
    EXPECT_TRUE(h.shell.splash().calls.empty());
  }
}

TEST(CloseWindow, AsksTheShellToEndWithCodeZero) {
  Harness h;
  const Answer a = h.call("close_window");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value(), Json(nullptr));
  EXPECT_EQ(h.shell.exit_code, 0);
}

TEST(GetConfig, ExactlyProductThenVersion) {
  Harness h;
  const Answer a = h.call("get_config");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value().dump(), R"({"product":"zibrel-toolbar","version":"1.0.0"})");
}

TEST(WindowControl, SendsOnlyTheTwoExactActions) {
  struct Case {
    const char* action;
    std::optional<KeyAction> sent;
  };
  // Case, surrounding spaces and an underscore in place of the hyphen all make a different action.
  const Case cases[] = {
      {"task-view", KeyAction::TaskView},
      {"minimize-all", KeyAction::MinimizeAll},
      {"TASK-VIEW", std::nullopt},
      {"Minimize-All", std::nullopt},
      {"", std::nullopt},
      {" task-view", std::nullopt},
      {"task-view ", std::nullopt},
      {"minimize_all", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Harness h;
    const Answer a = h.call("window_control", {{"action", c.action}});
    if (c.sent) {
      ASSERT_TRUE(a.ok()) << a.error();
      EXPECT_EQ(a.value(), Json(nullptr));
      EXPECT_EQ(h.keys.sent, std::vector<KeyAction>{*c.sent});
    } else {
      ASSERT_FALSE(a.ok());
      EXPECT_EQ(a.error(), "action inconnue");
      EXPECT_TRUE(h.keys.sent.empty());
    }
  }
}

TEST(WindowControl, SenderFailureIsAnsweredAndAMissingSenderToo) {
  Harness h;
  h.keys.fail = "affichage X indisponible";
  const Answer a = h.call("window_control", {{"action", "task-view"}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "affichage X indisponible");

  h.services.keys = nullptr;
  const Answer none = h.call("window_control", {{"action", "minimize-all"}});
  ASSERT_FALSE(none.ok());
  EXPECT_FALSE(none.error().empty());
  // The action is judged before the sender is looked for, so an unknown one keeps its own error
  // even here.
  const Answer unknown = h.call("window_control", {{"action", "other"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "action inconnue");
}

}  // namespace
}  // namespace zb
