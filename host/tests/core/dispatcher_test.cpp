/*
 * Drives the dispatcher with a small table of its own, then checks the real command table. A call
 * looks the name up, reads the JSON arguments by the specs of that command and runs its body at
 * once or as a queued task; the reply callback gets the answer. An unknown name makes the call
 * return false with no reply, while bad arguments and an exceeded budget return true and are
 * answered as errors. Queued work stays still until the test calls `run_all`, so a test can look
 * at the state between the call and the answer. The bodies share one run counter, which a test
 * must reset before it counts.
 */
#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "fakes/fake_shell.hpp"

namespace zb {
namespace {

// Table-independent bodies so the dispatcher is tested on its own rules.
int g_runs = 0;
// Reads its arguments by position, so the indexes 0, 1 and 2 must keep the order and kinds of
// `kEchoArgs`. It sends them back as an array, which lets a test see the values the body really
// received.
Answer echo_body(const Args& a, CommandContext&) {
  ++g_runs;
  return Json::array({a.text(0), a.number(1), a.flag(2)});
}
// Answers the label the call was made with, so a test can tell that the caller's identity reached
// the body.
Answer none_body(const Args&, CommandContext& ctx) {
  ++g_runs;
  return Json(ctx.caller_label);
}
constexpr ArgSpec kEchoArgs[] = {{"s", ArgKind::Text}, {"n", ArgKind::Number}, {"f", ArgKind::Flag}};
const CommandDef kEcho{"echo", kEchoArgs, Mode::Sync, echo_body};
const CommandDef kNone{"none", {}, Mode::Sync, none_body};
const CommandDef kLater{"later", kEchoArgs, Mode::Async, echo_body};
const CommandDef kQueued{"queued", {}, Mode::Serial, none_body};
// The two bodies are reused under different modes: `later` is `echo` as a task and `queued` is
// `none` on the serial runner. A difference between such a pair therefore comes from the mode, not
// from the body.
const CommandDef* const kTable[] = {&kEcho, &kNone, &kLater, &kQueued};

// The dispatcher is built from the members above it, and members are initialised in the order they
// are declared, so it has to stay below them. The null given to `AppState` means there is no HTTP
// client, which these bodies do not need.
struct Harness {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  Services services;
  Dispatcher dispatcher{kTable, shell, state, services, tasks};
  std::vector<Answer> answers;

  // The result tells whether the name was known, not whether the command succeeded; success or
  // error is in `answers`. A Sync command has already added its answer when this returns, the
  // others add theirs during `run_all`. The callback keeps `this`, so the harness must outlive its
  // queued tasks.
  bool call(std::string_view name, const Json& args) {
    return dispatcher.dispatch(name, args, "main", [this](Answer a) { answers.push_back(std::move(a)); });
  }
};

struct ArgCase {
  const char* behaviour;
  const char* args_json;
  const char* error_prefix;  // nullptr: accepted
  const char* named_key;
};

class ArgReading : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgReading, RejectsOrAcceptsAsTheTableSays) {
  const ArgCase& c = GetParam();
  Harness h;
  // The counter is global and other tests raise it too, so without this reset the counts below
  // would depend on which tests ran before.
  g_runs = 0;
  // True even for the rejected rows: the name exists, and the argument error arrives as the
  // answer.
  ASSERT_TRUE(h.call("echo", Json::parse(c.args_json)));
  ASSERT_EQ(h.answers.size(), 1u);
  if (!c.error_prefix) {
    ASSERT_TRUE(h.answers[0].ok()) << h.answers[0].error();
    EXPECT_EQ(g_runs, 1);
    return;
  }
  ASSERT_FALSE(h.answers[0].ok());
  const std::string& e = h.answers[0].error();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // checks after it want the key and the command in backquotes, wherever they stand in the rest of
  // the text.
  EXPECT_EQ(e.rfind(c.error_prefix, 0), 0u) << e;
  EXPECT_NE(e.find(std::string("`") + c.named_key + "`"), std::string::npos) << e;
  EXPECT_NE(e.find("`echo`"), std::string::npos) << e;
  EXPECT_EQ(g_runs, 0) << "the body must not run";
}

// In `first_failure_wins` all three arguments are wrong: `s` is a number, `n` is text and `f` is
// absent. The error must name `s`, so arguments are judged in the order of the specs. Nothing is
// converted either: "12" is no number and 1 is no flag. The first field becomes part of the test's
// name, so it may hold just letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, ArgReading,
    ::testing::Values(
        ArgCase{"all_typed", R"({"s":"a","n":1.5,"f":true})", nullptr, ""},
        ArgCase{"extra_keys_ignored", R"({"s":"a","n":2,"f":false,"zzz":[1]})", nullptr, ""},
        ArgCase{"integral_number_reads_as_number", R"({"s":"","n":-7,"f":true})", nullptr, ""},
        ArgCase{"empty_object_names_first_key", R"({})", "invalid args ", "s"},
        ArgCase{"null_args_names_first_key", R"(null)", "invalid args ", "s"},
        ArgCase{"array_args_names_first_key", R"([1,2,3])", "invalid args ", "s"},
        ArgCase{"null_for_text", R"({"s":null,"n":1,"f":true})", "invalid args ", "s"},
        ArgCase{"string_for_number", R"({"s":"a","n":"12","f":true})", "invalid args ", "n"},
        ArgCase{"number_for_flag", R"({"s":"a","n":1,"f":1})", "invalid args ", "f"},
        ArgCase{"string_for_flag", R"({"s":"a","n":1,"f":"true"})", "invalid args ", "f"},
        ArgCase{"first_failure_wins", R"({"s":1,"n":"x"})", "invalid args ", "s"}),
    [](const auto& param_info) { return std::string(param_info.param.behaviour); });

TEST(Dispatcher, ExactNameOnly) {
  Harness h;
  // Covers another case, a space on either side, a shortened name and the empty one: names are
  // neither trimmed, folded nor completed.
  for (const char* name : {"Echo", "echo ", " echo", "ech", "nope", ""}) {
    EXPECT_FALSE(h.call(name, Json::object())) << name;
  }
  EXPECT_TRUE(h.answers.empty()) << "an unknown name is not answered by the dispatcher";
  EXPECT_EQ(not_found_text("nope"), "Command nope not found");
}

TEST(Dispatcher, CommandWithoutArgumentsCallableWithoutObject) {
  Harness h;
  // A default `Json` is null, not an empty object. It is accepted here because there is no
  // argument to look for, whereas null sent to `echo` fails on its first key.
  ASSERT_TRUE(h.call("none", Json()));
  ASSERT_EQ(h.answers.size(), 1u);
  EXPECT_EQ(h.answers[0].value(), Json("main"));
}

TEST(Dispatcher, AsyncAndSerialRunOnTheirRunnersAndAnswerOnce) {
  Harness h;
  g_runs = 0;
  ASSERT_TRUE(h.call("later", Json::parse(R"({"s":"x","n":3,"f":true})")));
  ASSERT_TRUE(h.call("queued", Json()));
  EXPECT_TRUE(h.answers.empty()) << "nothing answers before the task runs";
  EXPECT_EQ(h.tasks.async_tasks.size(), 1u);
  EXPECT_EQ(h.tasks.serial_tasks.size(), 1u);
  // The answers below are read by index, so this relies on the async task being run before the
  // serial one.
  h.tasks.run_all();
  ASSERT_EQ(h.answers.size(), 2u);
  EXPECT_EQ(h.answers[0].value(), Json::parse(R"(["x",3.0,true])"));
  EXPECT_EQ(g_runs, 2);
}

// For an Async command the arguments are read inside the task. The call itself returns true with
// no answer yet, and the missing `s` shows up once the task has run.
TEST(Dispatcher, AsyncArgumentErrorsComeFromTheTask) {
  Harness h;
  ASSERT_TRUE(h.call("later", Json::object()));
  EXPECT_TRUE(h.answers.empty());
  h.tasks.run_all();
  ASSERT_EQ(h.answers.size(), 1u);
  EXPECT_EQ(h.answers[0].error().rfind("invalid args `s`", 0), 0u);
}

TEST(Dispatcher, EachUserInterfaceCommandHasItsOwnBudget) {
  Harness h;
  TokenBucket::Clock::time_point now{};
  // The clock returns a variable of the test, so no time passes, and no budget comes back, until
  // the test moves it.
  h.dispatcher.set_clock([&] { return now; });
  g_runs = 0;
  for (unsigned i = 0; i < kSyncBurst; ++i) ASSERT_TRUE(h.call("none", Json()));
  ASSERT_EQ(g_runs, static_cast<int>(kSyncBurst));
  // These 100 calls are over the budget, yet each still returns true and is answered, with an
  // error instead of a run. That is why the answers number `kSyncBurst + 100` while the run count
  // stays at `kSyncBurst`.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(h.call("none", Json()));
  EXPECT_EQ(g_runs, static_cast<int>(kSyncBurst)) << "no body ran past the burst";
  ASSERT_EQ(h.answers.size(), kSyncBurst + 100);
  EXPECT_EQ(h.answers.back().error(), kTooManyCalls);
  // Another command on the same thread, and the commands that run elsewhere, are not held.
  ASSERT_TRUE(h.call("echo", Json::parse(R"({"s":"a","n":1,"f":true})")));
  EXPECT_TRUE(h.answers.back().ok());
  // Ten more calls than the burst, with the clock still standing: a limit on Async commands would
  // show in the last answer.
  for (unsigned i = 0; i < kSyncBurst + 10; ++i) ASSERT_TRUE(h.call("later", Json::parse(R"({"s":"a","n":1,"f":true})")));
  h.tasks.run_all();
  EXPECT_TRUE(h.answers.back().ok());
  // The pace: one more each 1/kSyncPerSecond seconds.
  now += std::chrono::milliseconds(1000 / kSyncPerSecond);
  // The step above pays for a single call, so this one passes and the next, at the same instant,
  // is refused. The step is a whole-number division, exact only for a rate that divides 1000.
  ASSERT_TRUE(h.call("none", Json()));
  EXPECT_TRUE(h.answers.back().ok());
  ASSERT_TRUE(h.call("none", Json()));
  EXPECT_EQ(h.answers.back().error(), kTooManyCalls);
}

// Rows are compared with the real table by position, so a command that is added, moved or given
// another mode or argument needs the same change at the same place here. The order of the
// arguments counts too, since bodies read them by index.
TEST(CommandTable, HoldsEveryCommandWithItsArguments) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, ArgKind>> args;
    Mode mode;
  };
  const Row expected[] = {
      {"splash_done", {}, Mode::Sync},
      {"close_splash", {}, Mode::Sync},
      {"set_ui_mode", {{"mode", ArgKind::Text}}, Mode::Sync},
      {"set_bar_width", {{"width", ArgKind::Number}}, Mode::Sync},
      {"restore_bar", {{"x", ArgKind::Number}, {"y", ArgKind::Number}}, Mode::Sync},
      {"get_bar_position", {}, Mode::Sync},
      {"set_bar_position", {{"x", ArgKind::Number}, {"y", ArgKind::Number}}, Mode::Sync},
      {"bar_area", {}, Mode::Sync},
      {"toggle_always_on_top", {}, Mode::Sync},
      {"minimize_window", {}, Mode::Sync},
      {"window_control", {{"action", ArgKind::Text}}, Mode::Sync},
      {"close_window", {}, Mode::Sync},
      {"get_config", {}, Mode::Sync},
      {"open_app", {{"appName", ArgKind::Text}}, Mode::Sync},
      {"open_url", {{"url", ArgKind::Text}}, Mode::Sync},
      // Slow system reads run on one serial worker so the user-interface thread never waits.
      {"app_icon", {{"appName", ArgKind::Text}}, Mode::Serial},
      {"get_system_stats", {}, Mode::Serial},
      {"get_weather", {{"city", ArgKind::Text}}, Mode::Async},
      {"set_autostart", {{"enabled", ArgKind::Flag}}, Mode::Sync},
      {"get_autostart", {}, Mode::Sync},
      {"set_edge_reservation", {{"enabled", ArgKind::Flag}}, Mode::Sync},
      {"search_apps", {{"query", ArgKind::Text}}, Mode::Serial},
      {"launch_app", {{"id", ArgKind::Text}}, Mode::Serial},
      {"open_results", {{"x", ArgKind::Number}, {"width", ArgKind::Number}, {"height", ArgKind::Number}}, Mode::Sync},
      {"close_results", {}, Mode::Sync},
      {"results_room", {}, Mode::Sync},
      {"set_window_colour", {{"colour", ArgKind::Text}}, Mode::Sync},
      {"set_global_shortcut", {{"accelerator", ArgKind::Text}}, Mode::Sync},
      {"return_focus", {}, Mode::Sync},
      {"get_suggestions", {{"site", ArgKind::Text}, {"text", ArgKind::Text}}, Mode::Async},
      // A calculation may take its whole time limit; the clipboard lives on the UI thread.
      // Apart from the network's pool, and only the newest of a queue.
      {"calculate", {{"text", ArgKind::Text}}, Mode::Latest},
      {"copy_text", {{"text", ArgKind::Text}}, Mode::Sync},
      {"session_actions", {}, Mode::Serial},
      {"session_action", {{"action", ArgKind::Text}, {"confirmed", ArgKind::Flag}}, Mode::Serial},
      {"search_windows", {{"query", ArgKind::Text}}, Mode::Serial},
      {"activate_window", {{"id", ArgKind::Text}}, Mode::Sync},
      {"search_files", {{"query", ArgKind::Text}}, Mode::Serial},
      {"open_file", {{"path", ArgKind::Text}}, Mode::Serial},
      {"show_in_folder", {{"path", ArgKind::Text}}, Mode::Serial},
      // The choices file is replaced in the order the choices were made, and read after them.
      {"record_choice", {{"text", ArgKind::Text}, {"key", ArgKind::Text}}, Mode::Serial},
      {"forget_choices", {}, Mode::Serial},
      {"rank_names", {{"query", ArgKind::Text}, {"rows", ArgKind::Text}}, Mode::Serial},
      {"launch_app_action", {{"id", ArgKind::Text}, {"action", ArgKind::Text}}, Mode::Serial},
      {"app_program", {{"appName", ArgKind::Text}}, Mode::Serial},
      {"get_compositing", {}, Mode::Sync},
  };
  const auto table = all_commands();
  // Must stop the test on a mismatch, because the loop uses one index for both lists. The argument
  // count below is asserted for the same reason.
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table[i]->name, expected[i].name);
    EXPECT_EQ(table[i]->mode, expected[i].mode);
    ASSERT_EQ(table[i]->args.size(), expected[i].args.size());
    for (std::size_t k = 0; k < table[i]->args.size(); ++k) {
      EXPECT_EQ(table[i]->args[k].key, expected[i].args[k].first);
      EXPECT_EQ(table[i]->args[k].kind, expected[i].args[k].second);
    }
  }
}

TEST(CommandTable, EveryCommandAnswersWithoutCrashingOnEmptyArguments) {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  Services services;  // no services wired: bodies must answer an error, not crash
  Dispatcher d(all_commands(), shell, state, services, tasks);
  for (const CommandDef* def : all_commands()) {
    // Lives for one turn of the loop and is captured by reference, so the tasks have to be run
    // before the turn ends. Expecting exactly 1 catches a command that never answers as well as
    // one that answers twice.
    int answered = 0;
    ASSERT_TRUE(d.dispatch(def->name, Json::object(), "main", [&](Answer) { ++answered; })) << def->name;
    tasks.run_all();
    EXPECT_EQ(answered, 1) << def->name;
  }
}

}  // namespace
}  // namespace zb
