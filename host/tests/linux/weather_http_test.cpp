// The weather command with the real curl client against servers on the loopback interface.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/system/http_curl.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::LocalHttpServer;
using testing_support::SeenRequest;

// The temperature is a string in the report and stays one in the answer, hence "21" and not 21 in
// the checks.
const std::string kJ1 = R"({"current_condition":[{"temp_C":"21","weatherCode":"113",
  "weatherDesc":[{"value":"Sunny"}]}],"nearest_area":[{"areaName":[{"value":"New York"}]}]})";

// ASSERT_ macros need a function returning void, so a failure is recorded with EXPECT_ and null is
// returned.
std::shared_ptr<HttpClient> client(const HttpClientOptions& options = {}) {
  auto made = make_curl_http_client(options);
  EXPECT_TRUE(made.ok()) << made.error();
  return made.ok() ? made.value() : nullptr;
}

/// Runs "get_weather" through the command table, with the client of the application state.
Answer get_weather(const std::shared_ptr<HttpClient>& http, const std::string& base, const std::string& city) {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state(http);
  Services services;
  // Only the base address is replaced; the path and query are still built by the command itself.
  services.weather.base_url = base;
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  std::optional<Answer> answer;
  // The callback writes to a local by reference, which holds because the queued work is run before
  // this function returns.
  dispatcher.dispatch("get_weather", {{"city", city}}, "main", [&](Answer a) { answer = std::move(a); });
  tasks.run_all();
  // A command that never called back becomes a failed answer, so the test reports it instead of
  // reading an empty optional.
  if (!answer) return make_error("no answer");
  return std::move(*answer);
}

// The outer spaces and the tab are dropped before encoding, so "  New York \t" is sent as
// "New%20York".
TEST(WeatherOverHttp, TrimmedCityInOnePathSegmentAndTheClientsHeaders) {
  LocalHttpServer server([](const SeenRequest&) { return LocalHttpServer::answer(200, "OK", kJ1); });
  const Answer a = get_weather(client(), server.base_url(), "  New York \t");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value().dump(), R"({"temp":"21","condition":"Sunny","city":"New York","icon":"☀️"})");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "GET /New%20York?format=j1 HTTP/1.1");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "ZibrelToolbar/1.0.0");
  EXPECT_EQ(seen[0].headers.at("accept"), "*/*");
}

// The separators "/", "?" and "#" are encoded, so the whole text stays one segment. Dots inside a
// longer segment may stay, but a city of just ".." must become "%2E%2E", since a plain ".."
// segment means the parent folder and would be resolved away.
TEST(WeatherOverHttp, CityCannotReachAnotherPathOrQuery) {
  // An empty object is enough here: missing fields do not make the command fail, and only the
  // request lines matter.
  LocalHttpServer server([](const SeenRequest&) { return LocalHttpServer::answer(200, "OK", "{}"); });
  ASSERT_TRUE(get_weather(client(), server.base_url(), "S\u00e3o Paulo/../admin?x=1#top").ok());
  ASSERT_TRUE(get_weather(client(), server.base_url(), "..").ok());
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].request_line, "GET /S%C3%A3o%20Paulo%2F..%2Fadmin%3Fx=1%23top?format=j1 HTTP/1.1");
  EXPECT_EQ(seen[1].request_line, "GET /%2E%2E?format=j1 HTTP/1.1");
}

TEST(WeatherOverHttp, ErrorStatusIsReportedWithItsCanonicalPhrase) {
  // The server's own reason phrase is not what the page sees.
  LocalHttpServer server([](const SeenRequest&) {
    // The body is no JSON either, so the "http 503" error also shows that the status is judged
    // before the body is parsed.
    return LocalHttpServer::answer(503, "Busy Right Now", "<html>down</html>");
  });
  const Answer a = get_weather(client(), server.base_url(), "Lyon");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "http 503 Service Unavailable");
}

TEST(WeatherOverHttp, HtmlBodyIsAJsonError) {
  LocalHttpServer server([](const SeenRequest&) {
    return LocalHttpServer::answer(200, "OK", "<!DOCTYPE html><html><body>Weather</body></html>",
                                   "Content-Type: text/html\r\n");
  });
  const Answer a = get_weather(client(), server.base_url(), "Lyon");
  ASSERT_FALSE(a.ok());
  // rfind with position 0 is a "starts with" test; the rest of the text is the parser's own and is
  // not pinned.
  EXPECT_EQ(a.error().rfind("json: ", 0), 0u) << a.error();
}

TEST(WeatherOverHttp, RedirectsAreFollowed) {
  LocalHttpServer server([](const SeenRequest& r) {
    // The "?" in the prefix matters: without it "/Paris-final" would match too and redirect to
    // itself.
    if (r.request_line.starts_with("GET /Paris?"))
      return LocalHttpServer::answer(302, "Found", "", "Location: /Paris-final?format=j1\r\n");
    return LocalHttpServer::answer(200, "OK", kJ1);
  });
  const Answer a = get_weather(client(), server.base_url(), "Paris");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value()["temp"], "21");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].request_line, "GET /Paris-final?format=j1 HTTP/1.1");
}

// "/Hop<n>" redirects to "/Hop<n-1>" until "/Hop0", which answers the report.
TEST(WeatherOverHttp, AtMostThreeRedirectsAreFollowed) {
  // With 3 hops the requests are Hop3, Hop2, Hop1 and Hop0: four requests, three redirections.
  // With 4, the fourth request (Hop1) is answered by one redirection too many and Hop0 is never
  // asked.
  struct Case {
    int hops;
    bool followed;
  };
  for (const Case c : {Case{1, true}, Case{3, true}, Case{4, false}, Case{30, false}}) {
    SCOPED_TRACE(c.hops);
    LocalHttpServer server([](const SeenRequest& r) {
      const std::size_t at = r.request_line.find("/Hop");
      // The 4 skips "/Hop", and atoi stops at the "?" after the number.
      const int n = at == std::string::npos ? 0 : std::atoi(r.request_line.c_str() + at + 4);
      if (n > 0)
        return LocalHttpServer::answer(302, "Found", "", "Location: /Hop" + std::to_string(n - 1) + "?format=j1\r\n");
      return LocalHttpServer::answer(200, "OK", kJ1);
    });
    const Answer a = get_weather(client(), server.base_url(), "Hop" + std::to_string(c.hops));
    if (c.followed) {
      ASSERT_TRUE(a.ok()) << a.error();
      EXPECT_EQ(a.value()["temp"], "21");
      EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(c.hops + 1));
    } else {
      ASSERT_FALSE(a.ok());
      EXPECT_EQ(a.error(), "réseau: Maximum (3) redirects followed");
      EXPECT_EQ(server.requests().size(), 4u) << "the first request and three redirections";
    }
  }
}

TEST(WeatherOverHttp, OversizedBodyIsRefusedWithoutKeepingIt) {
  // Blanks between brackets are valid JSON, an empty array, so only the size can make this answer
  // fail. 6 << 20 is 6291456 bytes.
  const std::string huge = "[" + std::string(6 << 20, ' ') + "]";
  LocalHttpServer server([&](const SeenRequest&) { return LocalHttpServer::answer(200, "OK", huge); });
  const Answer a = get_weather(client(), server.base_url(), "Lyon");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "json: " + body_too_large_text(HttpClientOptions{}.max_body_bytes));
}

// Four threads make three requests each through one client. The counter is atomic because they
// share it, and 12 requests at the server show that none was lost or sent twice.
TEST(WeatherOverHttp, OneClientServesSeveralTasksAtOnce) {
  LocalHttpServer server([](const SeenRequest&) { return LocalHttpServer::answer(200, "OK", kJ1); });
  const std::shared_ptr<HttpClient> shared = client();
  std::vector<std::thread> tasks;
  std::atomic<int> answered{0};
  for (int t = 0; t < 4; ++t)
    tasks.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i)
        if (shared->get(server.base_url() + "/c" + std::to_string(t) + "?format=j1").ok()) ++answered;
    });
  // Both counts are final only after the joins.
  for (std::thread& t : tasks) t.join();
  EXPECT_EQ(answered, 12);
  EXPECT_EQ(server.requests().size(), 12u);
}

TEST(WeatherOverHttp, RefusedConnectionIsANetworkError) {
  // A port that was just free: nobody listens there.
  int port = 0;
  {
    // The probe serves nothing; the end of the block closes it and frees its port, which has to be
    // read before that.
    LocalHttpServer probe([](const SeenRequest&) { return std::string(); });
    port = std::stoi(probe.base_url().substr(probe.base_url().rfind(':') + 1));
  }
  const Answer a = get_weather(client(), "http://127.0.0.1:" + std::to_string(port), "Lyon");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().rfind("réseau: ", 0), 0u) << a.error();
  // Some reason must follow the prefix.
  EXPECT_GT(a.error().size(), std::string("réseau: ").size());
}

TEST(WeatherOverHttp, ServerThatNeverAnswersHitsTheTwelveSecondLimit) {
  // Listening but never accepting: the connection is made by the kernel, no answer ever comes.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  // The port stays 0, so the kernel picks a free one and getsockname reads it back below.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

  const Answer a = get_weather(client(), "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), "Lyon");
  // The listener stays open until the call is over; closed earlier, it would end the connection
  // and the failure would not be a timeout.
  close(listener);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().rfind("réseau: ", 0), 0u) << a.error();
  // The message gives the elapsed milliseconds, which vary from run to run, so only the first
  // digit is compared.
  EXPECT_NE(a.error().find("timed out after 1"), std::string::npos) << a.error();
}

}  // namespace
}  // namespace zb::linux_platform
