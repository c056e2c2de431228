// The suggestion command with the real curl client against servers on the loopback interface:
// the encoded text, and the request's own limits (time, size, redirections) within the
// shared client's wider ones.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/system/http_curl.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::LocalHttpServer;
using testing_support::SeenRequest;

/// Runs "get_suggestions" through the command table with the program's default client.
Answer get_suggestions(const std::string& base, const std::string& site, const std::string& text) {
  auto made = make_curl_http_client();
  if (!made) return make_error(made.error());
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state(made.value());
  Services services;
  services.suggest.base_url = base;
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  std::optional<Answer> answer;
  dispatcher.dispatch("get_suggestions", {{"site", site}, {"text", text}}, "main", [&](Answer a) { answer = std::move(a); });
  tasks.run_all();
  if (!answer) return make_error("no answer");
  return std::move(*answer);
}

TEST(SuggestionsOverHttp, TheTextIsOneEncodedParameterAndTheAnswerIsRead) {
  LocalHttpServer server([](const SeenRequest&) {
    return LocalHttpServer::answer(200, "OK", R"(["café &x",["café &x=1","café crème"]])");
  });
  const Answer a = get_suggestions(server.base_url(), "google", " café &x ");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value().dump(), R"(["café &x=1","café crème"])");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "GET /complete/search?client=firefox&q=caf%C3%A9%20%26x HTTP/1.1");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "ZibrelToolbar/1.0.0");
}

// The shared client follows a redirection (the weather command does); a suggestion request
// follows none, wherever it leads: the redirection is its answer.
TEST(SuggestionsOverHttp, ARedirectionIsNotFollowed) {
  std::string base;
  LocalHttpServer server([&base](const SeenRequest& req) {
    if (req.request_line.find("/moved") != std::string::npos)
      return LocalHttpServer::answer(200, "OK", R"(["a",["never"]])");
    return LocalHttpServer::answer(302, "Found", "", "Location: " + base + "/moved\r\n");
  });
  base = server.base_url();
  const Answer a = get_suggestions(base, "bing", "a");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "http 302 Found");
  EXPECT_EQ(server.requests().size(), 1u);
}

// The client's own limits are 12 s and 4 MiB: only the request's limits refuse these.
TEST(SuggestionsOverHttp, TheRequestsOwnLimitsApply) {
  LocalHttpServer big([](const SeenRequest&) {
    return LocalHttpServer::answer(200, "OK", R"(["a",[")" + std::string(300 * 1024, 'a') + R"("]])");
  });
  const Answer too_big = get_suggestions(big.base_url(), "google", "a");
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error(), "réseau: réponse trop volumineuse (plus de 262144 octets)");

  LocalHttpServer slow([](const SeenRequest&) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return LocalHttpServer::answer(200, "OK", R"(["a",["late"]])");
  });
  const Answer late = get_suggestions(slow.base_url(), "google", "a");
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().find("timed out"), std::string::npos) << late.error();
}

}  // namespace
}  // namespace zb::linux_platform
