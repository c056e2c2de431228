#pragma once
// Recording stand-ins for the system services, so the command bodies can be tested without
// touching the machine: each records what it was asked and answers what the test set.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ports/http.hpp"
#include "ports/services.hpp"

namespace zb::fakes {

class FakeLauncher : public AppLauncher {
 public:
  std::vector<std::string> launched;
  std::optional<std::string> fail;
  /// What `program_for` answers, by the name asked for; a name not listed has no program.
  std::map<std::string, std::string> programs;
  Status launch(const std::string& app_name) override {
    launched.push_back(app_name);
    if (fail) return Error{*fail};
    return {};
  }
  std::optional<std::string> program_for(const std::string& app_name) override {
    const auto it = programs.find(app_name);
    if (it == programs.end()) return std::nullopt;
    return it->second;
  }
};

class FakeOpener : public UrlOpener {
 public:
  std::vector<std::string> opened;
  std::optional<std::string> fail;
  Status open(const std::string& url) override {
    opened.push_back(url);
    if (fail) return Error{*fail};
    return {};
  }
};

class FakeIcons : public IconSource {
 public:
  std::vector<std::string> asked;
  /// Name -> PNG bytes; any other name answers `missing`.
  std::map<std::string, std::string> icons;
  std::string missing = "icône introuvable";
  Result<std::string> png_icon(const std::string& app_name) override {
    asked.push_back(app_name);
    const auto it = icons.find(app_name);
    if (it == icons.end()) return Error{missing};
    return it->second;
  }
};

/// Answers queued processor samples in turn and records the order of every reading.
class FakeStats : public StatsSource {
 public:
  std::vector<std::optional<CpuTimes>> samples;
  std::optional<MemoryFigures> mem;
  std::uint64_t processes = 0;
  std::vector<std::string> calls;

  std::optional<CpuTimes> cpu_times() override {
    calls.push_back("cpu_times");
    if (next_ >= samples.size()) return std::nullopt;
    return samples[next_++];
  }
  std::optional<MemoryFigures> memory() override {
    calls.push_back("memory");
    return mem;
  }
  std::uint64_t process_count() override {
    calls.push_back("process_count");
    return processes;
  }
  void pause(unsigned milliseconds) override { calls.push_back("pause " + std::to_string(milliseconds)); }

 private:
  std::size_t next_ = 0;
};

class FakeAutostart : public Autostart {
 public:
  bool present = false;
  std::vector<std::string> calls;
  std::map<std::string, std::string> fail;  // operation -> error text

  Status enable() override { return act("enable", true); }
  Status disable() override { return act("disable", false); }
  Result<bool> is_enabled() override {
    calls.push_back("is_enabled");
    if (auto it = fail.find("is_enabled"); it != fail.end()) return Error{it->second};
    return present;
  }

 private:
  Status act(const std::string& op, bool after) {
    calls.push_back(op);
    if (auto it = fail.find(op); it != fail.end()) return Error{it->second};
    present = after;
    return {};
  }
};

/// Records the requested addresses and answers a set response or error.
class FakeHttpClient : public HttpClient {
 public:
  std::vector<std::string> urls;
  /// The limits of each request, in order; a request without any records the default.
  std::vector<RequestLimits> limits;
  Result<HttpResponse> answer = HttpResponse{200, "{}", std::nullopt};
  /// When set, answers each address in place of `answer`.
  std::function<Result<HttpResponse>(const std::string& url)> respond;
  Result<HttpResponse> get(const std::string& url) override { return get(url, RequestLimits{}); }
  Result<HttpResponse> get(const std::string& url, const RequestLimits& request_limits) override {
    urls.push_back(url);
    limits.push_back(request_limits);
    return respond ? respond(url) : answer;
  }
};

}  // namespace zb::fakes
