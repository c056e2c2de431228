#pragma once
// Records the keystrokes asked for instead of sending them; can be made to fail.
#include <optional>
#include <string>
#include <vector>

#include "ports/keys.hpp"

namespace zb::fakes {

class FakeKeySender : public KeySender {
 public:
  std::vector<KeyAction> sent;
  /// When set, send() answers this text and sends nothing.
  std::optional<std::string> fail;

  Status send(KeyAction action) override {
    if (fail) return Error{*fail};
    sent.push_back(action);
    return {};
  }
};

}  // namespace zb::fakes
