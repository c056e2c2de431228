#pragma once
// Finds a command by its exact name, reads its arguments by the table and runs its body where
// its mode says; answers exactly once.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/command.hpp"

namespace zb {

/// Reads the arguments of `def` from `args` (an object, or null for none); the first missing
/// or mistyped key ends the reading with a text that begins "invalid args ".
Result<Args> read_args(const CommandDef& def, const Json& args);

class Dispatcher {
 public:
  using Reply = std::function<void(Answer)>;

  Dispatcher(std::span<const CommandDef* const> table, Shell& shell, AppState& state, Services& services,
             TaskRunner& tasks);

  /// False, without answering, when no command has this exact name.
  bool dispatch(std::string_view name, const Json& args, std::string caller_label, Reply reply);

  const CommandDef* find(std::string_view name) const;

 private:
  std::unordered_map<std::string_view, const CommandDef*> by_name_;
  Shell& shell_;
  AppState& state_;
  Services& services_;
  TaskRunner& tasks_;
};

/// The rejection of a name that is not a command.
std::string not_found_text(std::string_view name);

}  // namespace zb
