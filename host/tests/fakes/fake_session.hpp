#pragma once
// A session that offers a given set of actions and records the ones carried out.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ports/session.hpp"
#include "services/session_actions.hpp"

namespace zb::fakes {

struct FakeSession : SessionControl {
  std::vector<SessionAction> offers;
  std::vector<SessionAction> performed;
  std::optional<std::string> fail;
  std::vector<SessionAction> offered() override { return offers; }
  Status perform(SessionAction action) override {
    if (std::find(offers.begin(), offers.end(), action) == offers.end())
      return make_error(std::string(services::kSessionActionNotOffered));
    if (fail) return make_error(*fail);
    performed.push_back(action);
    return Status::success();
  }
};

}  // namespace zb::fakes
