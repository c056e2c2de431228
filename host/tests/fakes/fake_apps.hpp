#pragma once
// A recording stand-in for the installed applications: a fixed list searched by name.
#include <optional>
#include <string>
#include <vector>

#include "ports/apps.hpp"
#include "services/app_ids.hpp"

namespace zb::fakes {

class FakeInstalledApps : public InstalledApps {
 public:
  std::vector<InstalledApp> apps;
  std::vector<std::pair<std::string, std::size_t>> searches;
  std::vector<std::string> launched;
  std::optional<std::string> fail_search;
  std::optional<std::string> fail_launch;

  Result<std::vector<InstalledApp>> search(const std::string& query, std::size_t limit) override {
    searches.emplace_back(query, limit);
    if (fail_search) return Error{*fail_search};
    std::vector<InstalledApp> out;
    for (const InstalledApp& a : apps)
      if (a.name.find(query) != std::string::npos) out.push_back(a);
    return out;  // deliberately not cut to `limit`: the command must cut
  }
  Status launch(const std::string& id) override {
    launched.push_back(id);
    if (fail_launch) return Error{*fail_launch};
    for (const InstalledApp& a : apps)
      if (a.id == id) return {};
    return Error{std::string(services::kUnknownAppId)};
  }
};

}  // namespace zb::fakes
