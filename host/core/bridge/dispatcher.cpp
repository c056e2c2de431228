/*
 * Finds a command by name, checks its arguments and runs it where its mode says. Sync commands
 * draw on a call budget and reply before dispatch() returns; the others are counted as pending and
 * handed to the task runner, which replies later. Both ways meet in run_body(), which turns bad
 * arguments and standard exceptions into error answers. Queued tasks point back into the
 * dispatcher and its counters, so it must outlive them.
 */
#include "bridge/dispatcher.hpp"

#include <exception>
#include <memory>

namespace zb {
namespace {

std::string_view kind_name(ArgKind k) {
  switch (k) {
    case ArgKind::Text: return "a string";
    case ArgKind::Number: return "a number";
    case ArgKind::Flag: return "a boolean";
  }
  return "?";
}

std::string_view json_type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "nothing";
    // Signed, unsigned and floating values are separate types in the library, and all three land
    // here.
    default: return "a number";
  }
}

Answer run_body(const CommandDef& def, const Json& args, CommandContext& ctx) {
  // Arguments are read before the body starts, so a body can index them without checking presence
  // or type.
  auto read = read_args(def, args);
  if (!read) return make_error(read.error());
  try {
    return def.body(read.value(), ctx);
  } catch (const std::exception& e) {
    // A body is written not to throw; should one do so anyway, the page still gets one answer.
    return make_error(std::string("erreur interne: ") + e.what());
  }
}

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Result<Args> read_args(const CommandDef& def, const Json& args) {
  std::vector<Args::Value> values;
  values.reserve(def.args.size());
  // Values are stored in the order of def.args, which is the index that Args::text(), number() and
  // flag() take. The first bad argument ends the reading, and keys the command doesn't declare are
  // ignored.
  for (const ArgSpec& arg : def.args) {
    // The object test comes first because args may be null or an array; both are reported as a
    // missing key.
    if (!args.is_object() || !args.contains(arg.key))
      return make_error(invalid_args_text(arg.key, def.name, "command " + std::string(def.name) +
                                                             " missing required key " + std::string(arg.key)));
    const Json& v = args.at(std::string(arg.key));
    // Whole numbers fit Number too and are stored as double, so 3 becomes 3.0. A null fits no
    // kind.
    const bool fits = (arg.kind == ArgKind::Text && v.is_string()) ||
                      (arg.kind == ArgKind::Number && v.is_number()) ||
                      (arg.kind == ArgKind::Flag && v.is_boolean());
    if (!fits)
      return make_error(invalid_args_text(arg.key, def.name,
                                     "expected " + std::string(kind_name(arg.kind)) + ", got " +
                                         std::string(json_type_name(v))));
    switch (arg.kind) {
      case ArgKind::Text: values.emplace_back(v.get<std::string>()); break;
      case ArgKind::Number: values.emplace_back(v.get<double>()); break;
      case ArgKind::Flag: values.emplace_back(v.get<bool>()); break;
    }
  }
  return Args(std::move(values));
}

Dispatcher::Dispatcher(std::span<const CommandDef* const> table, Shell& shell, AppState& state, Services& services,
                       TaskRunner& tasks)
    : shell_(shell), state_(state), services_(services), tasks_(tasks) {
  // The counters live behind pointers because an atomic can't be moved, and queued tasks keep
  // their addresses. Of two commands with one name, emplace keeps the first.
  for (const CommandDef* def : table) {
    by_name_.emplace(def->name, def);
    if (def->mode != Mode::Sync)
      pending_.emplace(def, std::make_unique<std::atomic<std::size_t>>(0));
    if (def->mode == Mode::Latest) newest_.emplace(def, std::make_unique<std::atomic<std::uint64_t>>(0));
    else
      sync_budget_.emplace(def, TokenBucket(kSyncBurst, kSyncPerSecond));
  }
}

const CommandDef* Dispatcher::find(std::string_view name) const {
  const auto it = by_name_.find(name);  // exact bytes: case and blanks matter
  return it == by_name_.end() ? nullptr : it->second;
}

bool Dispatcher::dispatch(std::string_view name, Json args, std::string caller_label, Reply reply) {
  const CommandDef* def = find(name);
  // False means only an unknown name, and reply is not called; in that case the caller must
  // answer.
  if (!def) return false;
  if (def->mode == Mode::Sync) {
    if (!sync_budget_.at(def).take(now_())) {
      reply(make_error(std::string(kTooManyCalls)));
      return true;
    }
    CommandContext ctx{shell_, state_, services_, std::move(caller_label), std::chrono::steady_clock::now()};
    reply(run_body(*def, args, ctx));
    return true;
  }
  std::atomic<std::size_t>& pending = *pending_.at(def);
  // fetch_add returns the count before this call, so adding and testing are one step even when
  // tasks on other threads are finishing. With a limit of N, old values 0 to N-1 pass; a call that
  // sees N takes its own count back and is turned away.
  if (pending.fetch_add(1) >= kMaxPendingPerCommand) {
    pending.fetch_sub(1);
    reply(make_error(std::string(kTooManyPending)));
    return true;
  }
  // The task owns everything it reads; the program-long references stay valid. The count drops
  // before the answer goes out, so a page that waits for each answer is never refused.
  std::atomic<std::uint64_t>* newest = def->mode == Mode::Latest ? newest_.at(def).get() : nullptr;
  // The first call gets 1 and a second raises the counter to 2. If the first starts only then, it
  // reads 2 instead of 1 and answers as superseded.
  const std::uint64_t number = newest ? newest->fetch_add(1) + 1 : 0;
  auto task = [def, args = std::move(args), caller = std::move(caller_label), reply = std::move(reply), &pending,
               newest, number, asked = std::chrono::steady_clock::now(), this]() mutable {
    // Checked only at the start: a body already running is not stopped by a newer call. This exit
    // must lower the count as well, or skipped calls would fill the limit for good.
    if (newest && newest->load() != number) {
      pending.fetch_sub(1);
      reply(make_error(std::string(kSuperseded)));
      return;
    }
    CommandContext ctx{shell_, state_, services_, std::move(caller), asked};
    Answer answer = run_body(*def, args, ctx);
    pending.fetch_sub(1);
    reply(std::move(answer));
  };
  switch (def->mode) {
    case Mode::Async: tasks_.run_async(std::move(task)); break;
    case Mode::Latest: tasks_.run_apart(std::move(task)); break;
    // Only Serial gets here, as Sync returned above.
    default: tasks_.run_serial(std::move(task)); break;
  }
  return true;
}

}  // namespace zb
