// What a page cannot do to the host through the bridge: send a message too long or nested too
// deep, send a name that is not text and wait forever, flood the slow commands' queues, or
// flood and garble the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bridge/bridge_core.hpp"
#include "fakes/fake_services.hpp"
#include "fakes/fake_shell.hpp"
#include "text/text.hpp"

namespace zb {
namespace {

constexpr const char* kOrigin = "zibrel://app";
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kIcon = "\x89PNG\r\n\x1a\nicon";

// A bridge on top of a real dispatcher with fake services. Slow commands wait in tasks until a
// test calls run_all, and time stands still until a test moves now. The callbacks capture this, so
// a Harness must stay where it was built.
struct Harness {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  fakes::FakeIcons icons;
  fakes::FakeStats stats;
  Services services;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<BridgeCore> bridge;
  std::vector<Json> sent;
  std::vector<std::string> log;
  // Read by the bridge through the clock callback, so the log's rate limit can be tested without
  // sleeping.
  RateLimit::Clock::time_point now{};

  Harness() {
    icons.icons["calc.exe"] = kIcon;
    stats.samples = {CpuTimes{100, 1000}, CpuTimes{150, 1100}};
    services.icons = &icons;
    services.stats = &stats;
    dispatcher = std::make_unique<Dispatcher>(all_commands(), shell, state, services, tasks);
    bridge = std::make_unique<BridgeCore>(*dispatcher, shell, kOrigin, kToken);
    // With verbose off, accepted commands leave no line, so the tests can count refusals and
    // failures exactly.
    bridge->set_log([this](const std::string& line) { log.push_back(line); }, /*verbose=*/false);
    bridge->set_clock([this] { return now; });
  }

  // Sends as the main window from the right origin, so a refusal comes from the text itself.
  // Answers are collected in the order in which they arrive.
  BridgeVerdict post(const std::string& text) {
    return bridge->handle_message(kOrigin, "main", text, [this](std::string s) { sent.push_back(Json::parse(s)); });
  }
  // Pastes name_json and args_json in as raw JSON, so a text name must bring its own quotes. This
  // lets the tests send names of the wrong type and arguments of extreme depth without building
  // them as values first.
  static std::string message(int id, const std::string& name_json, const std::string& args_json,
                             const char* kind = "invoke") {
    return R"({"id":)" + std::to_string(id) + R"(,"token":")" + kToken + R"(","kind":")" + kind +
           R"(","name":)" + name_json + R"(,"args":)" + args_json + "}";
  }
};

// Two levels give "[[]]", so the text takes two bytes a level.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(BridgeBounds, DeepArgumentsAreRefusedByNameWithoutRecursion) {
  struct Case {
    const char* behaviour;
    std::string name;
    std::string args;
    const char* error;  // nullptr: the command runs
  };
  // As deep as a message within the size bound can be.
  const std::string deep = nested_arrays(32000);
  // Each level costs 5 bytes to open and 1 to close, so 10000 levels around a single digit take
  // 60001 bytes.
  std::string deep_objects;
  for (int i = 0; i < 10000; ++i) deep_objects += R"({"k":)";
  deep_objects += "1" + std::string(10000, '}');
  // The error names the argument key that holds the deep value, or `args` when the arguments as a
  // whole are the deep value. Keys the command does not use are checked too. The last two cases
  // pin the limit: 16 levels pass and 17 do not.
  const Case cases[] = {
      {"thirty_two_thousand_levels_as_args", "get_config", deep,
       "invalid args `args` for command `get_config`: nested deeper than 16 levels"},
      {"deep_value_under_an_argument_key", "app_icon", R"({"appName":)" + deep + "}",
       "invalid args `appName` for command `app_icon`: nested deeper than 16 levels"},
      {"deep_value_under_an_ignored_key", "get_config", R"({"x":1,"extra":)" + deep + "}",
       "invalid args `extra` for command `get_config`: nested deeper than 16 levels"},
      {"deep_objects", "set_ui_mode", R"({"mode":"bar","m":)" + deep_objects + "}",
       "invalid args `m` for command `set_ui_mode`: nested deeper than 16 levels"},
      {"sixteen_levels_are_accepted", "get_config", nested_arrays(16), nullptr},
      {"seventeen_levels_are_not", "get_config", nested_arrays(17),
       "invalid args `args` for command `get_config`: nested deeper than 16 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Harness h;
    // The verdict is about the message, not the command: a depth error still counts as Accepted
    // and reaches the page in the answer.
    EXPECT_EQ(h.post(Harness::message(5, "\"" + c.name + "\"", c.args)), BridgeVerdict::Accepted);
    // The queue is run before the checks, so a refused app_icon that had left a job behind would
    // be caught asking for its icon.
    h.tasks.run_all();
    ASSERT_EQ(h.sent.size(), 1u);
    EXPECT_EQ(h.sent[0]["id"], 5);
    if (c.error) {
      EXPECT_EQ(h.sent[0]["error"], c.error);
      EXPECT_TRUE(h.shell.main().calls.empty()) << "the command did not run";
      EXPECT_TRUE(h.icons.asked.empty());
    } else {
      EXPECT_EQ(h.sent[0]["ok"], true) << h.sent[0].dump();
    }
    // The bridge still answers afterwards.
    h.post(Harness::message(6, "\"get_config\"", "null"));
    EXPECT_EQ(h.sent.back()["value"]["product"], "zibrel-toolbar");
  }
}

// Here the deep value sits beside the arguments, not in them. The whole message is then malformed,
// and nothing is sent back although it carries an id.
TEST(BridgeBounds, DeepValueOutsideTheArgumentsIsNotAnswered) {
  Harness h;
  const std::string text = R"({"id":1,"token":")" + std::string(kToken) +
                           R"(","kind":"invoke","name":"get_config","extra":)" + nested_arrays(32000) + "}";
  EXPECT_EQ(h.post(text), BridgeVerdict::Malformed);
  EXPECT_TRUE(h.sent.empty());
}

TEST(BridgeBounds, MessagesOverTheSizeBoundAreRefusedUnread) {
  struct Case {
    const char* behaviour;
    std::size_t size;
    BridgeVerdict verdict;
  };
  const Case cases[] = {
      {"exactly_the_bound", kMaxMessageBytes, BridgeVerdict::Accepted},
      {"one_byte_more", kMaxMessageBytes + 1, BridgeVerdict::TooLarge},
      {"eight_megabytes", 8 * kMaxMessageBytes, BridgeVerdict::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Harness h;
    // A long text argument brings the message to the wanted size.
    const std::string head = Harness::message(3, "\"app_icon\"", R"({"appName":"calc.exe","pad":")");
    // The brace that message appends falls inside the open "pad" text and becomes its first
    // character. The 3 bytes taken off the padding are the closing quote and two braces added at
    // the end, so the total is exactly c.size.
    const std::string text = head + std::string(c.size - head.size() - 3, 'a') + "\"}}";
    ASSERT_EQ(text.size(), c.size);
    EXPECT_EQ(h.post(text), c.verdict);
    // app_icon is a queued command, so the accepted case has no answer until the queue runs.
    h.tasks.run_all();
    EXPECT_EQ(h.sent.size(), c.verdict == BridgeVerdict::Accepted ? 1u : 0u);
    // A message over the bound gets no answer. Its one trace is a log line with the origin and the
    // reason.
    if (c.verdict == BridgeVerdict::TooLarge) {
      EXPECT_TRUE(h.icons.asked.empty());
      ASSERT_EQ(h.log.size(), 1u);
      EXPECT_EQ(h.log[0], "bridge refused a message from zibrel://app (size)");
    }
  }
}

// A name of the wrong type is quoted in the error as its JSON text, and the answer keeps the id so
// that the caller can settle. A missing name reads as null, and an array holding a valid name is
// not unwrapped.
TEST(BridgeBounds, NamesThatAreNotTextAreAnsweredAsNotFound) {
  struct Case {
    const char* behaviour;
    std::string name_json;  // empty: no name at all
    const char* kind;
    std::string error;
  };
  const Case cases[] = {
      {"number", "42", "invoke", "Command 42 not found"},
      {"null", "null", "invoke", "Command null not found"},
      {"missing", "", "invoke", "Command null not found"},
      {"boolean", "true", "invoke", "Command true not found"},
      {"object", R"({"a":[1]})", "invoke", R"(Command {"a":[1]} not found)"},
      {"array_naming_a_command", R"(["get_config"])", "invoke", R"(Command ["get_config"] not found)"},
      {"window_operation_number", "7", "window", "window operation 7 not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Harness h;
    std::string text = Harness::message(9, c.name_json.empty() ? "0" : c.name_json, "null", c.kind);
    // message always writes a name, so the missing case writes 0 and then cuts out the 9
    // characters of "name":0, again.
    if (c.name_json.empty()) text.replace(text.find(R"("name":0,)"), 9, "");
    h.post(text);
    ASSERT_EQ(h.sent.size(), 1u);
    EXPECT_EQ(h.sent[0]["id"], 9);
    EXPECT_EQ(h.sent[0]["ok"], false);
    EXPECT_EQ(h.sent[0]["error"], c.error);
  }
}

// Calls up to the bound wait in the queue, and the later ones are answered with an error before
// any task has run.
TEST(BridgeBounds, SlowCommandsAreRefusedPastTheBoundAndEveryCallSettlesOnce) {
  Harness h;
  const int flood = 10000;
  for (int i = 0; i < flood; ++i)
    h.post(Harness::message(i, "\"app_icon\"", R"({"appName":"calc.exe"})"));
  EXPECT_EQ(h.tasks.serial_tasks.size(), kMaxPendingPerCommand) << "the queue stops growing at the bound";
  ASSERT_EQ(h.sent.size(), flood - kMaxPendingPerCommand) << "the rest is answered at once";
  for (const Json& answer : h.sent) EXPECT_EQ(answer["error"], kTooManyPending);
  // The other slow commands keep their own room.
  h.post(Harness::message(flood, "\"get_system_stats\"", "null"));
  // One more task fits although app_icon is full, so the bound is counted for each command and not
  // for the whole queue.
  EXPECT_EQ(h.tasks.serial_tasks.size(), kMaxPendingPerCommand + 1);

  h.tasks.run_all();
  ASSERT_EQ(h.sent.size(), flood + 1u);
  // Ids run from 0 to flood, one slot each. With flood + 1 answers and no id seen twice, every
  // call was answered exactly once.
  std::vector<bool> answered(flood + 1, false);
  for (const Json& answer : h.sent) {
    const int id = answer["id"].get<int>();
    EXPECT_FALSE(answered[id]) << "answered twice: " << id;
    answered[id] = true;
  }
  // The icon service was asked once for each queued call, so the refused calls never reached it.
  EXPECT_EQ(h.icons.asked.size(), kMaxPendingPerCommand);
  // Once the queue has drained, calls are taken again.
  h.post(Harness::message(flood + 1, "\"app_icon\"", R"({"appName":"calc.exe"})"));
  h.tasks.run_all();
  EXPECT_EQ(h.sent.back()["ok"], true);
}

TEST(BridgeBounds, RefusalsReachTheLogAFewTimesASecondAndEscaped) {
  Harness h;
  const std::string forged = R"({"id":1,"token":"forged","kind":"invoke","name":"get_config"})";
  for (int i = 0; i < 100; ++i) h.post(forged);
  ASSERT_EQ(h.log.size(), kLogLinesPerSecond);
  EXPECT_EQ(h.log[0], "bridge refused a message from zibrel://app (token)");
  // 999 ms is still within the second that began with the first line, and the 1 ms added later
  // completes it.
  h.now += std::chrono::milliseconds(999);
  h.post(forged);
  EXPECT_EQ(h.log.size(), kLogLinesPerSecond) << "still the same second";
  h.now += std::chrono::milliseconds(1);
  h.post(forged);
  // The first line of the new second reports what was held back: 100 messages at the start and one
  // at 999 ms, less the lines that were logged.
  ASSERT_EQ(h.log.size(), kLogLinesPerSecond + 1);
  EXPECT_EQ(h.log.back(), "bridge refused a message from zibrel://app (token) (" +
                              std::to_string(101 - kLogLinesPerSecond) + " similar lines not logged before)");

  // Unknown names go to the log with their control characters escaped.
  h.log.clear();
  // Moves into a fresh second, so the next line is neither held back nor given a count.
  h.now += std::chrono::seconds(5);
  h.post(Harness::message(2, "\"\\u001b[2J\\r\\nfake line\\u009b\"", "null"));
  ASSERT_EQ(h.log.size(), 1u);
  // The log gets visible escapes in place of the control characters, so a name cannot start a new
  // line or drive a terminal.
  EXPECT_EQ(h.log[0], "Command \\x1B[2J\\x0D\\x0Afake line\\u009B not found");
  EXPECT_EQ(h.sent.back()["error"], "Command \x1b[2J\r\nfake line\xc2\x9b not found") << "the page gets the name as sent";
}

TEST(BridgeBounds, APageTextOfAnyLengthMakesOneShortLogLine) {
  struct Case {
    const char* behaviour;
    std::string message;
    const char* starts;  // how the logged line begins
  };
  // As long as a message within the size bound allows, with bytes a terminal would act on.
  const std::string key = std::string(60000, 'k') + R"(\u001b[2J)";
  const std::string name = "\"" + std::string(60000, 'n') + "\"";
  const Case cases[] = {
      {"a deep argument under a long key", Harness::message(1, "\"get_config\"", "{\"" + key + "\":" + nested_arrays(20) + "}"),
       "get_config failed: invalid args `kkkk"},
      {"a long unknown name", Harness::message(2, name, "null"), "Command nnnn"},
      {"a long name that is not text", Harness::message(3, "[\"" + std::string(60000, 'x') + "\"]", "null"),
       "Command [\"xxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Harness h;
    // A larger message would be refused for its size and would never reach the code under test.
    ASSERT_LE(c.message.size(), kMaxMessageBytes);
    h.post(c.message);
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log[0].rfind(c.starts, 0), 0u) << h.log[0].substr(0, 80);
    // The allowance on top of the bound is for the ellipsis that marks a cut line, which takes
    // several bytes in UTF-8.
    EXPECT_LE(h.log[0].size(), kMaxLogLineBytes + std::string("…").size());
    EXPECT_EQ(h.log[0].find('\x1b'), std::string::npos);
    ASSERT_EQ(h.sent.size(), 1u) << "the page is still answered";
    EXPECT_GT(h.sent[0]["error"].get<std::string>().size(), 60000u) << "and its answer names what it sent";
  }
}

TEST(LogText, EscapeControlKeepsTextAndEscapesTheRest) {
  struct Case {
    const char* behaviour;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain_and_accents_kept", "icône introuvable", "icône introuvable"},
      {"escape_sequence", "\x1b[31mred", "\\x1B[31mred"},
      {"line_breaks_and_tab", "a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
      {"delete", std::string("x\x7fy"), "x\\x7Fy"},
      {"c1_control", "\xc2\x9b" "1m", "\\u009B1m"},
      {"invalid_bytes", std::string("a\xff\xc3", 3), "a\\xFF\\xC3"},
      {"nul", std::string("a\0b", 3), "a\\x00b"},
      {"backslash_is_doubled", "a\\x1B", "a\\\\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::escape_control(c.in), c.out) << c.behaviour;
}

}  // namespace
}  // namespace zb
