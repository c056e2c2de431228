// The bridge's message handling, from the raw text a page posts to the answer it gets back,
// running the real command table over in-memory fakes. Checked for every message: a foreign
// origin gets nothing; a message past the size bound is refused unread; the steps decide in
// their order (origin, token, shape, name); an accepted message is answered exactly once, with
// its own id and either a value or an error text, a name that is not text included; values
// nested past the bound never reach a command; the log never carries the arguments and holds
// no control character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_core.hpp"
#include "check.hpp"
#include "fakes/fake_config_files.hpp"
#include "fakes/fake_key_sender.hpp"
#include "fakes/fake_services.hpp"
#include "fakes/fake_shell.hpp"

namespace {

using zb::BridgeVerdict;
using zb::Json;

constexpr std::string_view kOrigin = "zibrel://app";
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
// Argument texts of the seeds carry this word; it may reach the log only through the command
// name or the caller's label, never through the arguments.
constexpr std::string_view kPrivateMark = "PRIVATE-TEXT";

// A fresh world per message, so every input runs from the same state.
struct World {
  zb::fakes::FakeShell shell;
  zb::fakes::QueuedTasks tasks;
  std::shared_ptr<zb::fakes::FakeHttpClient> http = std::make_shared<zb::fakes::FakeHttpClient>();
  zb::AppState state{http};
  zb::fakes::FakeLauncher launcher;
  zb::fakes::FakeOpener opener;
  zb::fakes::FakeIcons icons;
  zb::fakes::FakeStats stats;
  zb::fakes::FakeAutostart autostart;
  zb::fakes::FakeKeySender keys;
  zb::fakes::FakeConfigFiles files;
  zb::Services services;
  std::unique_ptr<zb::Dispatcher> dispatcher;
  std::unique_ptr<zb::BridgeCore> bridge;
  std::vector<std::string> log;

  World() {
    http->answer = zb::HttpResponse{
        200,
        R"({"current_condition":[{"temp_C":"12","weatherCode":"116","weatherDesc":[{"value":"Cloudy"}]}],)"
        R"("nearest_area":[{"areaName":[{"value":"Lyon"}]}]})",
        std::nullopt};
    icons.icons["calc.exe"] = std::string("\x89PNG\r\n\x1a\n", 8) + "icon";
    stats.samples = {zb::CpuTimes{100, 1000}, zb::CpuTimes{150, 1100}};
    stats.mem = zb::MemoryFigures{8000, 3000};
    stats.processes = 42;
    files.files["/home/u/.config/com.zibrel.toolbar/bar_pos.txt"] = "120.5 30";
    services.launcher = &launcher;
    services.opener = &opener;
    services.icons = &icons;
    services.stats = &stats;
    services.autostart = &autostart;
    services.keys = &keys;
    services.files = &files;
    services.weather.base_url = "http://weather.test";
    dispatcher = std::make_unique<zb::Dispatcher>(zb::all_commands(), shell, state, services, tasks);
    bridge = std::make_unique<zb::BridgeCore>(*dispatcher, shell, std::string(kOrigin), std::string(kToken));
    bridge->set_log([this](const std::string& line) { log.push_back(line); }, /*verbose=*/true);
  }
};

bool in_table(const std::string& name) {
  for (const zb::CommandDef* def : zb::all_commands())
    if (def->name == name) return true;
  return false;
}

// How deep arrays and objects nest in the raw text (the message object itself is level 1),
// counted without parsing, so the oracle does not share the bridge's parser settings.
int raw_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The name as the answer quotes it: the text itself, or the JSON of anything else.
std::string name_text(const Json& msg) {
  const auto name = msg.find("name");
  if (name == msg.end()) return "null";
  if (name->is_string()) return name->get<std::string>();
  return name->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The verdict the documented order of the steps gives for a message from our origin whose
// values nest no deeper than the bound.
BridgeVerdict expected_verdict(const Json& msg) {
  if (msg.is_discarded() || !msg.is_object()) return BridgeVerdict::Malformed;
  const auto token = msg.find("token");
  if (token == msg.end() || !token->is_string() || token->get<std::string>() != kToken) return BridgeVerdict::BadToken;
  const auto id = msg.find("id"), kind = msg.find("kind");
  if (id == msg.end() || !id->is_number_integer() || kind == msg.end() || !kind->is_string())
    return BridgeVerdict::Malformed;
  if (*kind == "window") return BridgeVerdict::Accepted;
  if (*kind != "invoke") return BridgeVerdict::Malformed;
  const auto name = msg.find("name");
  return name != msg.end() && name->is_string() && in_table(name->get<std::string>()) ? BridgeVerdict::Accepted
                                                                                        : BridgeVerdict::UnknownCommand;
}

// The answer's shape, and the text of a not-found name; returns whether it was a success.
bool check_answer(const std::string& text, const Json& msg, BridgeVerdict verdict) {
  const Json answer = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  ZB_FUZZ_CHECK(answer.is_object() && answer.size() == 3);
  auto it = answer.begin();
  ZB_FUZZ_CHECK(it.key() == "id" && *it == msg.at("id"));
  ++it;
  ZB_FUZZ_CHECK(it.key() == "ok" && it->is_boolean());
  const bool ok = it->get<bool>();
  ++it;
  if (ok) {
    ZB_FUZZ_CHECK(it.key() == "value");
  } else {
    ZB_FUZZ_CHECK(it.key() == "error" && it->is_string() && !it->get<std::string>().empty());
  }
  if (verdict == BridgeVerdict::UnknownCommand)
    ZB_FUZZ_CHECK(!ok && *it == "Command " + name_text(msg) + " not found");
  return ok;
}

// Nothing a page sends reaches the log unescaped or beyond the name and the caller.
void check_log(const World& world, const Json& msg, std::string_view label) {
  const bool name_is_private = msg.is_object() && name_text(msg).find(kPrivateMark) != std::string::npos;
  for (const std::string& line : world.log) {
    for (const char c : line) ZB_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    if (!name_is_private && label.find(kPrivateMark) == std::string_view::npos)
      ZB_FUZZ_CHECK(line.find(kPrivateMark) == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  // The length picks the caller, so every input is also tried from the splash page and from a
  // window that has already gone.
  static constexpr std::string_view kLabels[] = {"main", "splash", "gone"};
  const std::string_view label = kLabels[size % 3];

  World world;
  std::vector<std::string> sent;
  auto send = [&sent](std::string answer) { sent.push_back(std::move(answer)); };

  ZB_FUZZ_CHECK(world.bridge->handle_message("zibrel://app.other", label, message, send) == BridgeVerdict::BadOrigin);
  ZB_FUZZ_CHECK(sent.empty() && world.log.size() == 1 &&
                world.log[0] == "bridge refused a message from zibrel://app.other (origin)");
  world.log.clear();

  // An input that begins with a blank is also sent padded with blanks past the size bound: the
  // same message, still valid JSON, is then refused unread.
  if (size > 0 && data[0] == ' ') {
    std::string padded(message);
    padded.resize(zb::kMaxMessageBytes + 1, ' ');
    ZB_FUZZ_CHECK(world.bridge->handle_message(kOrigin, label, padded, send) == BridgeVerdict::TooLarge);
    ZB_FUZZ_CHECK(sent.empty() && world.log.size() == 1);
    world.log.clear();
  }

  const BridgeVerdict verdict = world.bridge->handle_message(kOrigin, label, message, send);
  world.tasks.run_all();

  const Json msg = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  const bool answered = verdict == BridgeVerdict::Accepted || verdict == BridgeVerdict::UnknownCommand;
  ZB_FUZZ_CHECK(sent.size() == (answered ? 1u : 0u));
  ZB_FUZZ_CHECK(verdict != BridgeVerdict::BadOrigin && verdict != BridgeVerdict::TooLarge);
  if (!answered) ZB_FUZZ_CHECK(world.log.size() == 1);  // the refusal, and nothing else

  if (raw_depth(message) - 1 > zb::kMaxArgsDepth && verdict != BridgeVerdict::BadToken &&
      verdict != BridgeVerdict::Malformed) {
    // Something nested too deep: a known command never runs, its call is refused by name.
    ZB_FUZZ_CHECK(!msg.is_discarded() && msg.is_object() && msg.contains("args"));
    const bool ok = check_answer(sent.front(), msg, verdict);
    ZB_FUZZ_CHECK(!ok);
    if (verdict == BridgeVerdict::Accepted) {
      const std::string error = Json::parse(sent.front()).at("error").get<std::string>();
      ZB_FUZZ_CHECK(error.rfind("invalid args `", 0) == 0 &&
                    error.find("nested deeper than 16 levels") != std::string::npos);
      ZB_FUZZ_CHECK(world.shell.main().calls.empty() && world.shell.splash().calls.empty());
      ZB_FUZZ_CHECK(world.launcher.launched.empty() && world.opener.opened.empty() && world.icons.asked.empty());
    }
  } else if (raw_depth(message) - 1 <= zb::kMaxArgsDepth) {
    ZB_FUZZ_CHECK(verdict == expected_verdict(msg));
    if (answered) check_answer(sent.front(), msg, verdict);
  }
  check_log(world, msg, label);
  return 0;
}
