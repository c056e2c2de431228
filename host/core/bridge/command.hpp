#pragma once
// A command as the dispatcher sees it: its name, the arguments it reads, where it runs, its body.
#include <nlohmann/json.hpp>

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_state.hpp"
#include "ports/services.hpp"
#include "ports/shell.hpp"
#include "result.hpp"

namespace zb {

using Json = nlohmann::ordered_json;

/// The JSON kinds an argument may have.
enum class ArgKind { Text, Number, Flag };

/// Sync bodies run inside the dispatcher on the user-interface thread; Async ones on the task
/// pool (network requests); Serial ones on one worker that keeps their order (slow system
/// reads); Latest ones on a worker of their own that waits behind neither, where a call not yet
/// started when a newer call of the same command comes is answered `kSuperseded` unrun (an
/// answer to a text the person has typed past).
enum class Mode { Sync, Async, Serial, Latest };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

/// Arguments already read and typed, in the command's reading order.
class Args {
 public:
  using Value = std::variant<std::string, double, bool>;
  explicit Args(std::vector<Value> values) : values_(std::move(values)) {}
  const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  double number(std::size_t i) const { return std::get<double>(values_.at(i)); }
  bool flag(std::size_t i) const { return std::get<bool>(values_.at(i)); }

 private:
  std::vector<Value> values_;
};

/// What a body may touch: the shell, the shared state, the services, and who called.
struct CommandContext {
  Shell& shell;
  AppState& state;
  Services& services;
  std::string caller_label;
  /// When the page asked, which time limits count from (not when the body started).
  std::chrono::steady_clock::time_point asked;

  /// The calling page's window; nullptr if it closed while the call was in flight.
  WindowHandle* caller_window() const { return shell.window(caller_label); }
};

using Answer = Result<Json>;
using CommandBody = Answer (*)(const Args&, CommandContext&);

struct CommandDef {
  std::string_view name;
  std::span<const ArgSpec> args;
  Mode mode;
  CommandBody body;
};

/// Every command the pages may call, in table order.
std::span<const CommandDef* const> all_commands();

/// Error text of a window that has gone while its page's call was in flight.
inline constexpr std::string_view kWindowGone = "fenêtre introuvable";

}  // namespace zb
