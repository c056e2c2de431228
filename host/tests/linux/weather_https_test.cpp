// The weather command over TLS: a local HTTPS server whose certificate the test makes and
// whose authority only this test's client trusts.
#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/system/http_curl.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::TempDir;

/// The Python HTTPS server of this folder, stopped when the object goes.
class TlsServer {
 public:
  // Starts the script and waits for the first line it prints, which is its port. On failure the
  // port stays 0, so callers check port() before using the server. A non-empty elsewhere is handed
  // to the script as one more argument.
  TlsServer(const std::string& cert, const std::string& key, const std::string& elsewhere = "") {
    int out[2];
    // Both ends close on exec, but the copy that dup2 makes as descriptor 1 does not, so the child
    // keeps just its standard output.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(ZB_SOURCE_DIR) + "/host/tests/linux/tls_json_server.py";
    std::string python = "python3";
    std::vector<char*> argv{python.data(), script.data(), const_cast<char*>(cert.c_str()),
                            const_cast<char*>(key.c_str())};
    if (!elsewhere.empty()) argv.push_back(const_cast<char*>(elsewhere.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read: while it is open, a child that
    // dies without printing would leave the loop below waiting forever.
    close(out[1]);
    if (rc != 0) {
      // The pid is unspecified after a failed spawn, so it is reset for the destructor's check.
      pid_ = -1;
      close(out[0]);
      return;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // An empty line means the script ended without giving a port; stoi would throw on it.
    if (!line.empty()) port_ = std::stoi(line);
  }
  ~TlsServer() {
    // The check is needed because kill with -1 signals every process the caller may reach. The
    // wait then reaps the child.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The client comes from the caller, since the authorities it trusts are what these tests vary.
Answer get_weather(const std::shared_ptr<HttpClient>& http, const std::string& base, const std::string& city) {
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state(http);
  Services services;
  services.weather.base_url = base;
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  std::optional<Answer> answer;
  dispatcher.dispatch("get_weather", {{"city", city}}, "main", [&](Answer a) { answer = std::move(a); });
  tasks.run_all();
  return answer ? std::move(*answer) : make_error("no answer");
}

/// A self-signed certificate for 127.0.0.1 and its key, in the folder; false when openssl failed.
bool make_certificate(const TempDir& dir, std::string& cert, std::string& key) {
  cert = (dir / "cert.pem").string();
  key = (dir / "key.pem").string();
  // The address stands in the alternative name because the client connects by IP and checks the
  // certificate against it. "-nodes" leaves the key without a passphrase, so the server can load
  // it unattended.
  const testing_support::ChildResult made = testing_support::run_child(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
      {});
  return made.exit_code == 0;
}

TEST(WeatherOverHttps, TrustedCertificateGivesTheReportUntrustedOneANetworkError) {
  TempDir dir;
  std::string cert, key;
  ASSERT_TRUE(make_certificate(dir, cert, key)) << "openssl could not make the test certificate";

  TlsServer server(cert, key);
  ASSERT_GT(server.port(), 0) << "the HTTPS test server did not start";
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port());

  HttpClientOptions trusting;
  // A self-signed certificate is its own authority, so the same file serves as the list of trusted
  // ones.
  trusting.ca_file = cert;
  auto http = make_curl_http_client(trusting);
  ASSERT_TRUE(http.ok()) << http.error();
  const Answer a = get_weather(http.value(), base, " Le Mans ");
  ASSERT_TRUE(a.ok()) << a.error();
  // The server puts the path it was asked for in the city, so this also shows " Le Mans " trimmed
  // and encoded.
  EXPECT_EQ(a.value().dump(), R"({"temp":"5","condition":"Fog","city":"/Le%20Mans?format=j1","icon":"🌫️"})");

  // The program's own settings trust only the system's authorities.
  auto strict = make_curl_http_client();
  ASSERT_TRUE(strict.ok()) << strict.error();
  // Same server, same city: only the trust differs from the request that succeeded.
  const Answer refused = get_weather(strict.value(), base, "Le Mans");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("réseau: ", 0), 0u) << refused.error();
}

// A redirection may stay on TLS but never leave it: the plain server is never asked, and the
// error says why.
TEST(WeatherOverHttps, RedirectToPlainHttpIsRefusedOneOnTlsIsFollowed) {
  TempDir dir;
  std::string cert, key;
  ASSERT_TRUE(make_certificate(dir, cert, key)) << "openssl could not make the test certificate";
  // The temperature of 99 would show up in an answer if the plain server were ever reached.
  testing_support::LocalHttpServer plain([](const testing_support::SeenRequest&) {
    return testing_support::LocalHttpServer::answer(200, "OK", R"({"current_condition":[{"temp_C":"99"}]})");
  });
  for (const std::string& elsewhere : {plain.base_url() + "/Paris?format=j1", "HTTP://127.0.0.1:" +
                                                                                 plain.base_url().substr(17) + "/x"}) {
    SCOPED_TRACE(elsewhere);
    // The redirection's target is fixed when the script starts, so each address needs its own
    // server.
    TlsServer server(cert, key, elsewhere);
    ASSERT_GT(server.port(), 0) << "the HTTPS test server did not start";
    const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
    HttpClientOptions trusting;
    trusting.ca_file = cert;
    auto http = make_curl_http_client(trusting);
    ASSERT_TRUE(http.ok()) << http.error();

    const Answer refused = get_weather(http.value(), base, "away");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "réseau: redirection de https vers http refusée");
    // The plain server outlives both rounds and keeps its list, so this covers the earlier round
    // too.
    EXPECT_TRUE(plain.requests().empty()) << "nothing was sent in clear text";

    // The same client then follows a redirection within TLS, so the refusal is about leaving TLS;
    // the path echoed in the city proves the hop was made.
    const Answer hop = get_weather(http.value(), base, "hop");
    ASSERT_TRUE(hop.ok()) << hop.error();
    EXPECT_EQ(hop.value()["city"], "/Paris?format=j1");
  }
}

}  // namespace
}  // namespace zb::linux_platform
