/*
 * Lets tests work with real files, processes and HTTP exchanges inside surroundings they control.
 * A temporary folder holds the files a test writes, a child's desktop settings can be pointed into
 * it, and the child is then run to its end with its output collected. Programs that outlive such a
 * call report through a marker file, which is polled for and then read. The HTTP server answers on
 * its own thread and records requests under a lock for the test thread to read. The folder, the
 * environment override and the server undo their work in their destructors, so the order of
 * declaration decides which goes first.
 */
#pragma once
// Helpers of the service integration tests: temporary folders, environment overrides,
// child processes and a small HTTP server on the loopback interface.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zb::testing_support {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
// Reading to the end without asking for the size also suits /proc, whose files report a size of 0.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const fs::path& p, const std::string& bytes, bool executable = false) {
  fs::create_directories(p.parent_path());
  {
    // The inner block closes the stream before the function goes on. Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Replaces the mode instead of adding to it: owner 7, group 4 + 1 = 5, others 0, so 0750.
  if (executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

/// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "zb-svc-XXXXXX").string();
    // mkdtemp writes the final name over the six X's in place, hence the writable string.
    if (!::mkdtemp(templ.data())) throw std::runtime_error(std::strerror(errno));
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal; an exception leaving a destructor
    // would end the test program.
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

/// Sets environment variables for the life of the object, then puts the old values back.
class EnvOverride {
 public:
  EnvOverride(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      // The old value is copied before the change, because setenv and unsetenv may invalidate the
      // pointer from getenv. An unset variable is remembered as nullopt and unset again later.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  ~EnvOverride() {
    // Goes backwards so that a name listed twice ends at its first value: with A=1 overridden by 2
    // and then 3, the saved values are 1 and 2, and restoring 2 and then 1 leaves A=1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// Waits until the file exists and is not empty, or the time is up.
inline bool wait_for_file(const fs::path& p, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (fs::exists(p, ec) && fs::file_size(p, ec) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct ChildResult {
  // Stays -1 when the program could not be started.
  int exit_code = -1;
  std::string out;
};

/// Runs a program with extra environment variables and collects its standard output.
/// A child's desktop confined to `dir`: its home, its own data and configuration folders, no
/// system folders (an empty one), no portals, a desktop name of its own; `extra` on top.
inline std::map<std::string, std::string> confined_desktop_env(const fs::path& dir,
                                                              std::map<std::string, std::string> extra = {}) {
  fs::create_directories(dir / "empty");
  std::map<std::string, std::string> env = {{"HOME", (dir / "home").string()},
                                            {"XDG_DATA_HOME", (dir / "data").string()},
                                            {"XDG_CONFIG_HOME", (dir / "config").string()},
                                            {"XDG_DATA_DIRS", (dir / "empty").string()},
                                            {"XDG_CONFIG_DIRS", (dir / "empty").string()},
                                            {"XDG_CURRENT_DESKTOP", "ZbTest"},
                                            {"GIO_USE_PORTALS", "0"}};
  // Applied last, so an entry of the caller's replaces a default of the same name.
  for (auto& [k, v] : extra) env[k] = std::move(v);
  return env;
}

// The child gets this process's environment with env_extra laid over it, so a variable can be
// replaced but not removed. argv must not be empty, and its first entry must be a path, as
// posix_spawn does not search PATH.
inline ChildResult run_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env_extra) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env_extra) env[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  // These arrays point into the strings of env_text and argv_copy, so the pointers are taken once
  // both vectors are complete; a later push_back could move the strings. Both arrays must end in a
  // null pointer.
  std::vector<char*> envp, args;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int out_pipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes as
  // descriptor 1 does not carry the flag and stays open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Without closing the parent's write end, the read loop below would never see the end of the
  // output.
  close(out_pipe[1]);
  ChildResult result;
  if (rc != 0) {
    close(out_pipe[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  // Read to the end before waiting: a child blocked on a full pipe would never exit. A program the
  // child leaves running with the same output holds this loop up too.
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) result.out.append(buf, static_cast<std::size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported as shells do it, for example 128 + 11 = 139 for SIGSEGV.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

/// A request as the server received it.
struct SeenRequest {
  std::string request_line;
  std::map<std::string, std::string> headers;  // names in lower case
};

/// An HTTP/1.1 server on 127.0.0.1 that answers every request with what the handler returns
/// (the complete raw answer) and closes the connection.
class LocalHttpServer {
 public:
  using Handler = std::function<std::string(const SeenRequest&)>;

  explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below, so test
    // programs running at once do not collide.
    addr.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 16) != 0)
      throw std::runtime_error(std::strerror(errno));
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket and the port are set and all members exist.
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalHttpServer() {
    // The thread looks at the flag between connections and wakes at least every 50 ms while idle.
    // It is joined before the listener is closed, since it still polls that descriptor.
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<SeenRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // Each extra header must bring its own "\r\n". answer(200, "OK", "hi") gives a Content-Length of
  // 2, and the empty line comes before "hi".
  static std::string answer(int status, const std::string& reason, const std::string& body,
                            const std::string& extra_headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
  }

 private:
  // Serves one connection at a time, so a slow handler keeps the next client waiting.
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      std::string raw;
      char buf[4096];
      // Stops at the empty line after the headers; a body is not waited for. A client silent for
      // two seconds is given up on, and whatever it sent is still recorded and answered.
      while (raw.find("\r\n\r\n") == std::string::npos) {
        pollfd c{conn, POLLIN, 0};
        if (poll(&c, 1, 2000) <= 0) break;
        const ssize_t n = recv(conn, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
      }
      SeenRequest req = parse(raw);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the answer goes out, so a client that has its answer finds its request
        // in the list. The lock is released before the handler runs, which may therefore call
        // requests() itself.
        requests_.push_back(req);
      }
      const std::string out = handler_(req);
      for (std::size_t done = 0; done < out.size();) {
        // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed connection
        // into an error instead of a SIGPIPE that would kill the test program.
        const ssize_t n = send(conn, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;  // the client may stop reading on purpose
        done += static_cast<std::size_t>(n);
      }
      shutdown(conn, SHUT_WR);
      close(conn);
    }
  }

  // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the first line ends at 14 and the next at 23, so the
  // header is the 7 characters from 16. The following end is at 25 = 23 + 2, an empty line, and
  // the loop stops.
  static SeenRequest parse(const std::string& raw) {
    SeenRequest req;
    std::size_t at = raw.find("\r\n");
    req.request_line = raw.substr(0, at);
    while (at != std::string::npos) {
      const std::size_t next = raw.find("\r\n", at + 2);
      if (next == std::string::npos || next == at + 2) break;
      const std::string line = raw.substr(at + 2, next - at - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A header sent twice keeps its last value.
        req.headers[name] = value;
      }
      at = next;
    }
    return req;
  }

  // Called on the server's thread, so data it shares with the test needs its own protection.
  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

}  // namespace zb::testing_support
