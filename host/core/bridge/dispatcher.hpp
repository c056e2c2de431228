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
#include "bridge/rate_limit.hpp"

namespace zb {

/// A command that does not run on the user-interface thread is refused with
/// `kTooManyPending` while this many calls of it are queued or running, so a page that floods
/// the host gets answers instead of growing the queues; far above what the pages ask at once.
inline constexpr std::size_t kMaxPendingPerCommand = 64;
inline constexpr std::string_view kTooManyPending = "trop de demandes en attente";
/// The answer of a call of a Latest command overtaken, before it started, by a newer one.
inline constexpr std::string_view kSuperseded = "remplacée par une demande plus récente";

/// A command that runs on the user-interface thread is refused with `kTooManyCalls` past a burst
/// of this many calls, then this many a second, each command on its own: its body holds the
/// thread that draws every window (keep-above waits for the window manager, the position write
/// waits for the disk). The pages' busiest use (a drag, typing into the search box) stays far
/// below.
inline constexpr unsigned kSyncBurst = 40;
inline constexpr unsigned kSyncPerSecond = 20;
inline constexpr std::string_view kTooManyCalls = "trop d'appels à la suite, réessayez dans un instant";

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

  /// The clock of the user-interface thread's budgets (the steady clock unless a test sets another).
  void set_clock(std::function<TokenBucket::Clock::time_point()> now) { now_ = std::move(now); }

 private:
  std::unordered_map<std::string_view, const CommandDef*> by_name_;
  // Calls queued or running per command that runs off the user-interface thread.
  std::unordered_map<const CommandDef*, std::unique_ptr<std::atomic<std::size_t>>> pending_;
  // The number of the newest call of each Latest command.
  std::unordered_map<const CommandDef*, std::unique_ptr<std::atomic<std::uint64_t>>> newest_;
  // Budgets of the commands that run on the user-interface thread, used only there.
  std::unordered_map<const CommandDef*, TokenBucket> sync_budget_;
  std::function<TokenBucket::Clock::time_point()> now_ = [] { return TokenBucket::Clock::now(); };
  Shell& shell_;
  AppState& state_;
  Services& services_;
  TaskRunner& tasks_;
};

/// The rejection of a name that is not a command.
std::string not_found_text(std::string_view name);

}  // namespace zb
