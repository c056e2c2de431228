/*
 * Takes a raw page message through to one answer text. handle_message() checks origin, size, JSON
 * form and token, then id and kind; a message failing these is logged by refuse() and gets no
 * answer. What passes goes to window_operation(), answered on the spot, or to the dispatcher,
 * whose reply may come later from another thread, so log lines share a mutex. page_bridge_script()
 * builds the JavaScript half, which keeps a promise per id until an answer_text() with that id
 * settles it.
 */
#include "bridge/bridge_core.hpp"

#include <cmath>
#include <optional>
#include <random>

#include "text/text.hpp"

namespace zb {
namespace {

// Comparison whose time does not depend on where the texts first differ.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differing bits pile up in diff, so one unequal byte leaves it nonzero while the loop still
  // runs to the end.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The replace handler swaps invalid UTF-8 for a replacement character; the default handler would
// throw on it.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Cuts `text` to at most `max` bytes without splitting a UTF-8 sequence, marking the cut.
std::string cut(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte to go. If it is a continuation byte, the cut moves back to the
  // start of that character: with "é" in bytes 119 and 120 and max 120, end becomes 119 and the
  // whole character is dropped.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

// A text the page chose (a name, a key) as the log line holds it: cut, and escaped with the
// whole line by log_line.
std::string for_log(std::string_view text) { return cut(std::string(text), kMaxLoggedPageText); }

}  // namespace

BridgeCore::BridgeCore(Dispatcher& dispatcher, Shell& shell, std::string origin, std::string token)
    : dispatcher_(dispatcher), shell_(shell), origin_(std::move(origin)), token_(std::move(token)) {}

std::string answer_text(const Json& id, const Answer& answer) {
  Json out = Json::object();
  // The page finds the waiting promise by this id, so it goes back just as it came.
  out["id"] = id;
  out["ok"] = answer.ok();
  if (answer.ok())
    out["value"] = answer.value();
  else
    out["error"] = answer.error();
  return dump(out);
}

namespace {

std::string_view step_name(BridgeVerdict verdict) {
  switch (verdict) {
    case BridgeVerdict::BadOrigin: return "origin";
    case BridgeVerdict::TooLarge: return "size";
    case BridgeVerdict::BadToken: return "token";
    case BridgeVerdict::Malformed: return "form";
    // refuse() gets only the four verdicts above from handle_message(), so this covers the name
    // check alone.
    default: return "name";
  }
}

// Where the first array or object nested too deep was met while parsing.
struct DepthReport {
  bool too_deep = false;
  // False when the deep part sits outside "args"; handle_message() then refuses the message
  // instead of answering it.
  bool in_args = false;
  std::string arg_key;  // the argument holding it; empty when "args" is not an object
};

// Parses without ever building a value nested deeper than the bound: the parser itself keeps
// its own stack, and the deeper parts are dropped as they are read, so neither parsing,
// copying nor freeing the result can recurse deeply.
Json parse_bounded(std::string_view message, DepthReport& report) {
  // The callback sees keys before their values, so these two hold the path to whatever opens next.
  // Depth counts the enclosing containers: the message object opens at 0, "args" at 1, and a value
  // directly inside "args" at 2.
  std::string top_key, arg_key;
  auto limit = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key) {
      if (depth == 1) {
        top_key = parsed.get<std::string>();
        // A new top-level key forgets the argument seen before it, so a deep part is not blamed on
        // a key from elsewhere.
        arg_key.clear();
      } else if (depth == 2 && top_key == "args") {
        arg_key = parsed.get<std::string>();
      }
      return true;
    }
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // With a bound of 16, a container opening at depth 16 is kept and one at 17 is dropped.
    if (!opens || depth <= kMaxArgsDepth) return true;
    // Only the first spot is recorded, as parsing goes on and may meet more of them.
    if (!report.too_deep) report = DepthReport{true, top_key == "args", arg_key};
    return false;
  };
  return Json::parse(message, limit, /*allow_exceptions=*/false);
}

}  // namespace

// Hands the verdict back so that a check can log and return in one statement. Refusals have their
// own limiter, so a flood of them doesn't use up the lines for failed commands.
BridgeVerdict BridgeCore::refuse(BridgeVerdict verdict, std::string_view origin) {
  if (log_)
    log_line("bridge refused a message from " + for_log(origin) + " (" + std::string(step_name(verdict)) + ")",
             &refused_limit_);
  return verdict;
}

void BridgeCore::log_line(const std::string& line, RateLimit* limit) {
  if (!log_) return;
  // The lock covers the limiter, the clock and the log_ call, as replies may come from several
  // threads. log_ must therefore not lead back into log_line(), which would lock the same mutex
  // again.
  std::lock_guard<std::mutex> lock(log_mutex_);
  // The whole line is escaped, so a page's text anywhere in it (an error may quote one) reaches
  // the log escaped; then it is cut, so nothing makes it long.
  std::string text = cut(text::escape_control(line), kMaxLogLineBytes);
  if (limit) {
    // An empty result means this line is withheld; a number means it may go out and tells how many
    // were held back before it. The count is added after the cut, so a long line can't push it
    // off.
    const std::optional<std::uint64_t> dropped = limit->admit(now_());
    if (!dropped) return;
    if (*dropped > 0) text += " (" + std::to_string(*dropped) + " similar lines not logged before)";
  }
  log_(text);
}

BridgeVerdict BridgeCore::handle_message(std::string_view origin, std::string_view caller_label,
                                         std::string_view message, Send send) {
  // The two cheap checks run before parsing, so JSON work is spent only on messages from the
  // expected origin of at most 65536 bytes.
  if (origin != origin_) return refuse(BridgeVerdict::BadOrigin, origin);
  if (message.size() > kMaxMessageBytes) return refuse(BridgeVerdict::TooLarge, origin);
  DepthReport depth;
  Json msg = parse_bounded(message, depth);
  // Parsing reports bad JSON as a discarded value rather than an exception. The object test must
  // come before the find() calls, whose results are read as members.
  if (msg.is_discarded() || !msg.is_object()) return refuse(BridgeVerdict::Malformed, origin);
  const auto token = msg.find("token");
  // The type test guards get_ref, which throws when the value is not a string.
  if (token == msg.end() || !token->is_string() || !same_secret(token->get_ref<const std::string&>(), token_))
    return refuse(BridgeVerdict::BadToken, origin);
  const auto id = msg.find("id");
  const auto kind = msg.find("kind");
  // Without a whole-number id no promise could be settled, so these cases end unanswered. Deep
  // nesting inside "args" passes here, because id and kind are intact and the page can be told
  // which argument is wrong.
  if (id == msg.end() || !id->is_number_integer() || kind == msg.end() || !kind->is_string() ||
      (*kind != "invoke" && *kind != "window") || (depth.too_deep && !depth.in_args))
    return refuse(BridgeVerdict::Malformed, origin);
  // msg ends with this call, while the reply may run after it, so the id is copied.
  const Json id_copy = *id;
  // A name that is not text names no command; the page still gets its answer.
  const auto name = msg.find("name");
  // A missing name reads as "null" and the number 42 as "42", purely for the error texts.
  const std::string name_text = name == msg.end() ? std::string("null")
                                : name->is_string() ? name->get<std::string>()
                                                    : dump(*name);
  const bool window = *kind == "window";
  Json args;
  // Missing "args" leaves a JSON null, which read_args() reports as a missing key if the command
  // needs one.
  if (const auto it = msg.find("args"); it != msg.end()) args = std::move(*it);
  const std::string too_deep = depth.too_deep ? "nested deeper than " + std::to_string(kMaxArgsDepth) + " levels"
                                              : std::string();
  // If "args" is itself an array there is no argument key to name, so the error names "args".
  const std::string too_deep_key = depth.arg_key.empty() ? std::string("args") : depth.arg_key;

  // Accepted means that the message was understood and answered, even if the answer is an error.
  if (window) {
    if (!too_deep.empty()) {
      send(answer_text(id_copy, make_error("invalid args `" + too_deep_key + "` for window operation `" + name_text +
                                           "`: " + too_deep)));
      return BridgeVerdict::Accepted;
    }
    send(answer_text(id_copy, window_operation(name_text, args, caller_label)));
    return BridgeVerdict::Accepted;
  }
  if (verbose_) log_line("command " + for_log(name_text) + " from " + std::string(caller_label), nullptr);
  // The original type is checked again so that the number 42 can't reach a command named "42"
  // through its text form.
  const bool is_text_name = name != msg.end() && name->is_string();
  const CommandDef* def = is_text_name ? dispatcher_.find(name_text) : nullptr;
  if (!def) {
    // The log gets the shortened name, the page the full one.
    log_line(not_found_text(for_log(name_text)), &failed_limit_);
    send(answer_text(id_copy, make_error(not_found_text(name_text))));
    return BridgeVerdict::UnknownCommand;
  }
  if (!too_deep.empty()) {
    const std::string error = invalid_args_text(too_deep_key, name_text, too_deep);
    log_line(for_log(name_text) + " failed: " + invalid_args_text(for_log(too_deep_key), for_log(name_text), too_deep),
             &failed_limit_);
    send(answer_text(id_copy, make_error(error)));
    return BridgeVerdict::Accepted;
  }
  // The returned bool can be ignored: it is false only for an unknown name, and find() has just
  // succeeded. The callback holds copies of id, send and name but a bare this, so the bridge must
  // outlive queued commands, and send must be callable from the thread that finishes one.
  dispatcher_.dispatch(name_text, std::move(args), std::string(caller_label),
                       [this, id_copy, send, name_text](Answer answer) {
                         if (!answer.ok()) log_line(for_log(name_text) + " failed: " + answer.error(), &failed_limit_);
                         send(answer_text(id_copy, answer));
                       });
  return BridgeVerdict::Accepted;
}

Answer BridgeCore::window_operation(std::string_view op, const Json& args, std::string_view caller_label) {
  // The window is looked up by the caller's label, not by anything in the message, so a page's
  // arguments can't pick another window.
  WindowHandle* w = shell_.window(caller_label);
  if (!w) return make_error(std::string(kWindowGone));
  if (op == "getOuterPosition") {
    auto pos = w->outer_position();
    if (!pos) return make_error(pos.error());
    Json out = Json::object();
    out["x"] = pos.value().x;
    out["y"] = pos.value().y;
    return out;
  }
  if (op == "getScaleFactor") {
    auto scale = w->scale_factor();
    if (!scale) return make_error(scale.error());
    return Json(scale.value());
  }
  if (op == "setLogicalPosition") {
    // contains() must come before the reads, since operator[] on a const object requires the key
    // to exist.
    const bool numbers = args.is_object() && args.contains("x") && args.contains("y") && args["x"].is_number() &&
                         args["y"].is_number();
    if (!numbers) return make_error("invalid args `x`, `y` for window operation `setLogicalPosition`");
    const double x = args["x"].get<double>(), y = args["y"].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y)) return make_error("position invalide");
    Status st = w->set_position(x, y);
    if (!st) return make_error(st.error());
    // Success carries null, so the page's promise resolves with null.
    return Json(nullptr);
  }
  // The names compared above are the whole list; a new operation needs a branch here and a method
  // on the script's handle.
  return make_error("window operation " + std::string(op) + " not allowed");
}

std::string make_launch_token() {
  std::random_device rd;  // the kernel's random source on Linux
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Each draw gives its low four bits as one hex digit, so 32 digits carry 128 bits.
  for (int i = 0; i < 32; ++i) token += kHex[rd() & 0xF];
  return token;
}

std::string page_bridge_script(std::string_view token, std::string_view post, std::string_view platform,
                               std::string_view language) {
  // As JSON strings these become quoted and escaped JavaScript literals, so a quote in a value
  // can't end the literal early.
  const Json token_literal = std::string(token);
  const Json platform_literal = std::string(platform);
  const Json language_literal = std::string(language);
  // The script returns early if the bridge is already there. A call is put in pending before
  // post() runs, so even an immediate answer finds it. A UTF-16 unit takes at most 3 bytes in
  // UTF-8, so texts up to 21845 units skip the exact byte count. Ids start at no more than 2^48,
  // far below 2^53, where JavaScript integers stop being exact.
  std::string script = R"JS((() => {
  "use strict";
  if (window.hostBridge) return;
  const TOKEN = @TOKEN@;
  const PLATFORM = @PLATFORM@;
  const LANGUAGE = @LANGUAGE@;
  const post = @POST@;
  const pending = new Map();
  // The host answers whichever document its view shows. Numbering from a random start keeps an
  // answer meant for the document before a reload from settling a call of this one.
  let nextId = 1 + Math.floor(Math.random() * 2 ** 48);
  // The host refuses longer messages unread, so such a call is refused here, where it can be
  // answered.
  const LIMIT = @LIMIT@;
  const TOO_LARGE = @TOO_LARGE@;
  const encoder = new TextEncoder();
  const call = (kind, name, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    try {
      // Any name is sent as text, so a name that is not one is answered as not found.
      const text = JSON.stringify({ id, token: TOKEN, kind, name: String(name), args: args === undefined ? null : args });
      if (text.length * 3 > LIMIT && encoder.encode(text).length > LIMIT) {
        reject(TOO_LARGE);
        return;
      }
      pending.set(id, { resolve, reject });
      post(text);
    } catch (e) {
      pending.delete(id);
      reject(String(e));
    }
  });
  const settle = (answer) => {
    const entry = pending.get(answer && answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    if (answer.ok) entry.resolve(answer.value); else entry.reject(answer.error);
  };
  const handle = Object.freeze({
    getOuterPosition: () => call("window", "getOuterPosition", null),
    getScaleFactor: () => call("window", "getScaleFactor", null),
    setLogicalPosition: (x, y) => call("window", "setLogicalPosition", { x, y }),
  });
  Object.defineProperty(window, "__zibrelSettle", { value: settle });
  Object.defineProperty(window, "hostBridge", {
    value: Object.freeze({
      invoke: (command, args) => call("invoke", command, args),
      currentWindow: () => handle,
      platform: PLATFORM,
      // The language a first start shows, before the person has chosen one.
      desktopLanguage: LANGUAGE,
    }),
  });
})();
)JS";
  // Each number is the length of its marker, and each find() takes the first match, so an inserted
  // text must not contain a marker replaced after it. A marker missing from the template makes
  // replace() throw.
  script.replace(script.find("@TOKEN@"), 7, token_literal.dump());
  // post goes in unquoted because it is an expression, not a string.
  script.replace(script.find("@POST@"), 6, std::string(post));
  script.replace(script.find("@LIMIT@"), 7, std::to_string(kMaxMessageBytes));
  script.replace(script.find("@TOO_LARGE@"), 11, Json(std::string(kMessageTooLarge)).dump());
  script.replace(script.find("@PLATFORM@"), 10, platform_literal.dump());
  script.replace(script.find("@LANGUAGE@"), 10, language_literal.dump());
  return script;
}

}  // namespace zb
