/*
 * Answers the application port from the apps list a test fills in, and records what was asked.
 * Listings come without icons, which are then fetched by id, so a test can count how many were
 * drawn. Launches are noted before they are judged: a forced failure comes first, then an unknown
 * id, and for an action an unknown action.
 */
#pragma once
// A recording stand-in for the installed applications: a fixed list.
#include <optional>
#include <string>
#include <vector>

#include "ports/apps.hpp"
#include "services/app_ids.hpp"

namespace zb::fakes {

class FakeInstalledApps : public InstalledApps {
 public:
  std::vector<InstalledApp> apps;
  int listings = 0;
  std::vector<std::string> icons_drawn;
  std::vector<std::string> launched;  // "id" or "id#action"
  // When set, all() answers this error, after the listing has been counted.
  std::optional<std::string> fail_search;
  std::optional<std::string> fail_launch;

  Result<std::vector<InstalledApp>> all() override {
    ++listings;
    if (fail_search) return Error{*fail_search};
    std::vector<InstalledApp> out = apps;
    for (InstalledApp& a : out) a.icon.clear();  // icons come one by one
    return out;
  }
  std::string icon(const std::string& id) override {
    // Unknown ids are recorded too and then get an empty icon.
    icons_drawn.push_back(id);
    for (const InstalledApp& a : apps)
      if (a.id == id) return a.icon;
    return {};
  }
  Status launch_action(const std::string& id, const std::string& action) override {
    launched.push_back(id + "#" + action);
    if (fail_launch) return Error{*fail_launch};
    for (const InstalledApp& a : apps)
      if (a.id == id) {
        for (const AppAction& act : a.actions)
          if (act.id == action) return {};
        return Error{std::string(services::kUnknownAppAction)};
      }
    return Error{std::string(services::kUnknownAppId)};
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
