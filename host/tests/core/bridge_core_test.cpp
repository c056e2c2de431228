/*
 * Checks the bridge's main path: who may send, what comes back, and what is logged. Each test
 * builds a JSON message and gives it to handle_message with an origin and a window label, and the
 * bridge passes accepted commands to a real dispatcher over a fake shell. Answers come back
 * through a callback and pile up in the harness, so a test can compare the verdict, the answer and
 * the effect on the shell. The commands used here answer during the call, so the task queue is
 * never run.
 */
#include "bridge/bridge_core.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_shell.hpp"

namespace zb {
namespace {

constexpr const char* kOrigin = "zibrel://app";
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

struct BridgeHarness {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  Services services;
  // Members are built in the order they are declared, so shell, state, services and tasks must
  // stay above the dispatcher, and the dispatcher above the bridge.
  Dispatcher dispatcher{all_commands(), shell, state, services, tasks};
  BridgeCore bridge{dispatcher, shell, kOrigin, kToken};
  std::vector<Json> sent;

  BridgeVerdict send(const Json& msg, const char* origin = kOrigin, const char* label = "main") {
    return bridge.handle_message(origin, label, msg.dump(), [this](std::string s) { sent.push_back(Json::parse(s)); });
  }
  // The defaults make a valid call with empty arguments, so a test spells out just the part it
  // wants to be wrong.
  static Json invoke(int id, const char* name, Json args = Json::object(), const char* token = kToken) {
    return Json{{"id", id}, {"token", token}, {"kind", "invoke"}, {"name", name}, {"args", std::move(args)}};
  }
};

TEST(BridgeCore, ChecksOriginThenTokenBeforeAnything) {
  struct Case {
    const char* behaviour;
    const char* origin;
    Json msg;
    BridgeVerdict verdict;
  };
  // The origin must match as a whole, so neither a longer host nor an added path passes. The wrong
  // token differs from the right one in its last character alone. The no_id case has a valid
  // origin and token, which is why it gets as far as Malformed.
  const Case cases[] = {
      {"other_origin", "https://evil.example", BridgeHarness::invoke(1, "get_config"), BridgeVerdict::BadOrigin},
      {"origin_prefix_is_not_enough", "zibrel://app.evil", BridgeHarness::invoke(1, "get_config"),
       BridgeVerdict::BadOrigin},
      {"origin_with_path_is_different", "zibrel://app/x", BridgeHarness::invoke(1, "get_config"),
       BridgeVerdict::BadOrigin},
      {"wrong_token", kOrigin, BridgeHarness::invoke(1, "get_config", Json::object(), "0123456789abcdef0123456789abcdee"),
       BridgeVerdict::BadToken},
      {"short_token", kOrigin, BridgeHarness::invoke(1, "get_config", Json::object(), "0123"), BridgeVerdict::BadToken},
      {"no_token", kOrigin, Json{{"id", 1}, {"kind", "invoke"}, {"name", "get_config"}}, BridgeVerdict::BadToken},
      {"unknown_command", kOrigin, BridgeHarness::invoke(1, "nope"), BridgeVerdict::UnknownCommand},
      {"no_id", kOrigin, Json{{"token", kToken}, {"kind", "invoke"}, {"name", "get_config"}}, BridgeVerdict::Malformed},
      {"accepted", kOrigin, BridgeHarness::invoke(1, "get_config"), BridgeVerdict::Accepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    BridgeHarness h;
    EXPECT_EQ(h.send(c.msg, c.origin), c.verdict);
    // An unknown command comes from a sender that passed the checks, so it is answered with an
    // error. A bad origin, a bad token or a missing id gets silence.
    const bool answered = c.verdict == BridgeVerdict::Accepted || c.verdict == BridgeVerdict::UnknownCommand;
    EXPECT_EQ(h.sent.size(), answered ? 1u : 0u) << "refused senders get nothing back";
    EXPECT_FALSE(h.shell.exit_code.has_value());
  }
}

// Looks at the shell instead of the verdict: no exit code was set and no window call was recorded.
TEST(BridgeCore, RejectedSenderCannotRunCommands) {
  BridgeHarness h;
  h.send(BridgeHarness::invoke(1, "close_window"), "https://evil.example");
  h.send(BridgeHarness::invoke(2, "minimize_window", Json::object(), "forged"));
  EXPECT_FALSE(h.shell.exit_code.has_value());
  EXPECT_TRUE(h.shell.main().calls.empty());
}

TEST(BridgeCore, AnswersCarryTheRequestIdAndValueOrError) {
  BridgeHarness h;
  h.send(BridgeHarness::invoke(7, "get_config"));
  h.send(BridgeHarness::invoke(8, "nope"));
  h.send(BridgeHarness::invoke(9, "set_ui_mode", Json::object()));
  ASSERT_EQ(h.sent.size(), 3u);
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(h.sent[0].dump(), R"({"id":7,"ok":true,"value":{"product":"zibrel-toolbar","version":"1.0.0"}})");
  EXPECT_EQ(h.sent[1].dump(), R"({"id":8,"ok":false,"error":"Command nope not found"})");
  EXPECT_EQ(h.sent[2]["id"], 9);
  // Compares the beginning alone, which leaves the rest of the wording free to change.
  EXPECT_EQ(h.sent[2]["error"].get<std::string>().rfind("invalid args `mode` for command `set_ui_mode`", 0), 0u);
}

TEST(BridgeCore, WindowOperationsActOnTheCallersWindow) {
  BridgeHarness h;
  // Outer positions are reported in physical pixels: with a scale of 2, the logical (100, 50)
  // comes back as (200, 100).
  h.shell.main().scale = 2;
  h.shell.main().x = 100;
  h.shell.main().y = 50;
  auto win = [](int id, const char* op, Json args = nullptr) {
    return Json{{"id", id}, {"token", kToken}, {"kind", "window"}, {"name", op}, {"args", std::move(args)}};
  };
  h.send(win(1, "getOuterPosition"));
  h.send(win(2, "getScaleFactor"));
  h.send(win(3, "setLogicalPosition", Json{{"x", 12.5}, {"y", -3}}));
  // A coordinate sent as text is refused, and the position set by the call before it stays as it
  // was.
  h.send(win(4, "setLogicalPosition", Json{{"x", "1"}, {"y", 2}}));
  h.send(win(5, "setSize", Json{{"width", 1}, {"height", 2}}));
  ASSERT_EQ(h.sent.size(), 5u);
  EXPECT_EQ(h.sent[0]["value"], (Json{{"x", 200}, {"y", 100}}));
  EXPECT_EQ(h.sent[1]["value"], 2.0);
  EXPECT_EQ(h.sent[2]["ok"], true);
  // The logical position is stored as given, with fractions and negative values kept and no
  // scaling.
  EXPECT_EQ(h.shell.main().x, 12.5);
  EXPECT_EQ(h.shell.main().y, -3);
  EXPECT_EQ(h.sent[3]["ok"], false);
  EXPECT_EQ(h.sent[4]["ok"], false) << "only the three documented window operations exist";
  EXPECT_EQ(h.shell.splash().calls.size(), 0u);
}

TEST(BridgeCore, AnswerTextSurvivesInvalidUtf8) {
  // The byte 0xFF cannot occur in valid UTF-8, yet the answer must still be JSON that the page can
  // parse.
  const std::string text = answer_text(1, make_error(std::string("bad \xff byte")));
  EXPECT_TRUE(Json::accept(text));
}

TEST(BridgeCore, PageScriptCarriesTheTokenAndPlatformAsStringLiterals) {
  // The quotes inside the values have to come out escaped, or they would end the string literal
  // early and break the script.
  const std::string s = page_bridge_script("ab\"cd", "(m) => sink(m)", "li\"nux");
  EXPECT_NE(s.find(R"(const TOKEN = "ab\"cd";)"), std::string::npos);
  EXPECT_NE(s.find(R"(const PLATFORM = "li\"nux";)"), std::string::npos);
  EXPECT_NE(s.find("platform: PLATFORM,"), std::string::npos);
  EXPECT_NE(s.find(R"(const LANGUAGE = "";)"), std::string::npos) << "no language named, none passed";
  const std::string de = page_bridge_script("t", "(m) => sink(m)", "linux", "d\"e");
  EXPECT_NE(de.find(R"(const LANGUAGE = "d\"e";)"), std::string::npos);
  EXPECT_NE(de.find("desktopLanguage: LANGUAGE,"), std::string::npos);
  // The post function is pasted in as code, unlike the token, platform and language, which become
  // string literals.
  EXPECT_NE(s.find("const post = (m) => sink(m);"), std::string::npos);
  EXPECT_EQ(make_launch_token().size(), 32u);
  EXPECT_NE(make_launch_token(), make_launch_token());
}

}  // namespace
}  // namespace zb

namespace zb {
namespace {

// A failed command is logged in both modes. Verbose mode adds a line with the command and window
// name ahead of it.
TEST(BridgeCore, LogsFailuresAlwaysAndCommandsOnlyWhenVerboseNeverArguments) {
  for (const bool verbose : {false, true}) {
    BridgeHarness h;
    std::vector<std::string> lines;
    h.bridge.set_log([&](const std::string& l) { lines.push_back(l); }, verbose);
    h.send(BridgeHarness::invoke(1, "get_config"));
    // The mode is not a valid one, so this takes the failure path, where an error message could
    // easily repeat the argument. The logged text must not contain it.
    h.send(BridgeHarness::invoke(2, "set_ui_mode", Json{{"mode", "secret-typed-text"}}));
    h.send(BridgeHarness::invoke(3, "nope"));
    const std::vector<std::string> expected =
        verbose ? std::vector<std::string>{"command get_config from main", "command set_ui_mode from main",
                                           "set_ui_mode failed: mode inconnu", "command nope from main",
                                           "Command nope not found"}
                : std::vector<std::string>{"set_ui_mode failed: mode inconnu", "Command nope not found"};
    EXPECT_EQ(lines, expected) << "verbose=" << verbose;
    for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace zb
