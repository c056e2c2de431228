#pragma once
// Finds a command by its exact name, reads its arguments by the table and runs its body where
// its mode says; answers exactly once.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/command.hpp"

namespace zb {

/// A command that does not run on the user-interface thread is refused with
/// `kTooManyPending` while this many calls of it are queued or running, so a page that floods
/// the host gets answers instead of growing the queues; far above what the pages ask at once.
inline constexpr std::size_t kMaxPendingPerCommand = 64;
inline constexpr std::string_view kTooManyPending = "trop de demandes en attente";

/// The rejection of an argument: "invalid args `key` for command `name`: reason".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

/// Reads the arguments of `def` from `args` (an object, or null for none); the first missing
/// or mistyped key ends the reading with a text that begins "invalid args ".
Result<Args> read_args(const CommandDef& def, const Json& args);

class Dispatcher {
 public:
  using Reply = std::function<void(Answer)>;

  Dispatcher(std::span<const CommandDef* const> table, Shell& shell, AppState& state, Services& services,
             TaskRunner& tasks);

  /// False, without answering, when no command has this exact name. `args` is moved into the
  /// task of a command that runs elsewhere, never copied.
  bool dispatch(std::string_view name, Json args, std::string caller_label, Reply reply);

  const CommandDef* find(std::string_view name) const;

 private:
  std::unordered_map<std::string_view, const CommandDef*> by_name_;
  // Calls queued or running per command that runs off the user-interface thread.
  std::unordered_map<const CommandDef*, std::unique_ptr<std::atomic<std::size_t>>> pending_;
  Shell& shell_;
  AppState& state_;
  Services& services_;
  TaskRunner& tasks_;
};

/// The rejection of a name that is not a command.
std::string not_found_text(std::string_view name);

}  // namespace zb
