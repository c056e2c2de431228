#pragma once
// A calculator that answers from a table and records what it was asked; a clipboard that keeps
// what was put on it.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ports/calculator.hpp"

namespace zb::fakes {

struct FakeCalculator : Calculator {
  // Text → answer; a text missing from the table is no calculation.
  std::map<std::string, Result<std::optional<std::string>>> answers;
  std::vector<std::string> asked;
  std::vector<std::chrono::steady_clock::time_point> asked_at;
  Result<std::optional<std::string>> calculate(const std::string& text,
                                               std::chrono::steady_clock::time_point when) override {
    asked.push_back(text);
    asked_at.push_back(when);
    const auto it = answers.find(text);
    if (it == answers.end()) return std::optional<std::string>{};
    return it->second;
  }
};

struct FakeClipboard : Clipboard {
  std::vector<std::string> set;
  std::optional<std::string> fail;
  Status set_text(const std::string& text) override {
    if (fail) return make_error(*fail);
    set.push_back(text);
    return Status::success();
  }
};

}  // namespace zb::fakes
