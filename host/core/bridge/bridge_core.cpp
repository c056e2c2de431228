#include "bridge/bridge_core.hpp"

#include <cmath>
#include <random>

namespace zb {
namespace {

// Comparison whose time does not depend on where the texts first differ.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

BridgeCore::BridgeCore(Dispatcher& dispatcher, Shell& shell, std::string origin, std::string token)
    : dispatcher_(dispatcher), shell_(shell), origin_(std::move(origin)), token_(std::move(token)) {}

std::string answer_text(const Json& id, const Answer& answer) {
  Json out = Json::object();
  out["id"] = id;
  out["ok"] = answer.ok();
  if (answer.ok())
    out["value"] = answer.value();
  else
    out["error"] = answer.error();
  return dump(out);
}

BridgeVerdict BridgeCore::handle_message(std::string_view origin, std::string_view caller_label,
                                         std::string_view message, Send send) {
  if (origin != origin_) return BridgeVerdict::BadOrigin;
  const Json msg = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (msg.is_discarded() || !msg.is_object()) return BridgeVerdict::Malformed;
  const auto token = msg.find("token");
  if (token == msg.end() || !token->is_string() || !same_secret(token->get_ref<const std::string&>(), token_))
    return BridgeVerdict::BadToken;
  const auto id = msg.find("id");
  const auto kind = msg.find("kind");
  const auto name = msg.find("name");
  if (id == msg.end() || !id->is_number_integer() || kind == msg.end() || !kind->is_string() || name == msg.end() ||
      !name->is_string())
    return BridgeVerdict::Malformed;
  const Json args = msg.contains("args") ? msg.at("args") : Json();
  const std::string& name_text = name->get_ref<const std::string&>();
  const Json id_copy = *id;

  if (*kind == "window") {
    send(answer_text(id_copy, window_operation(name_text, args, caller_label)));
    return BridgeVerdict::Accepted;
  }
  if (*kind != "invoke") return BridgeVerdict::Malformed;
  if (log_ && verbose_) log_("command " + name_text + " from " + std::string(caller_label));
  auto log = log_;
  const bool handled = dispatcher_.dispatch(name_text, args, std::string(caller_label),
                                            [id_copy, send, log, name_text](Answer answer) {
                                              if (!answer.ok() && log) log(name_text + " failed: " + answer.error());
                                              send(answer_text(id_copy, answer));
                                            });
  if (!handled) {
    if (log_) log_(not_found_text(name_text));
    send(answer_text(id_copy, make_error(not_found_text(name_text))));
    return BridgeVerdict::UnknownCommand;
  }
  return BridgeVerdict::Accepted;
}

Answer BridgeCore::window_operation(std::string_view op, const Json& args, std::string_view caller_label) {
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
    const bool numbers = args.is_object() && args.contains("x") && args.contains("y") && args["x"].is_number() &&
                         args["y"].is_number();
    if (!numbers) return make_error("invalid args `x`, `y` for window operation `setLogicalPosition`");
    const double x = args["x"].get<double>(), y = args["y"].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y)) return make_error("position invalide");
    Status st = w->set_position(x, y);
    if (!st) return make_error(st.error());
    return Json(nullptr);
  }
  return make_error("window operation " + std::string(op) + " not allowed");
}

std::string make_launch_token() {
  std::random_device rd;  // the kernel's random source on Linux
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kHex[rd() & 0xF];
  return token;
}

std::string page_bridge_script(std::string_view token, std::string_view post) {
  const Json token_literal = std::string(token);
  std::string script = R"JS((() => {
  "use strict";
  if (window.hostBridge) return;
  const TOKEN = @TOKEN@;
  const post = @POST@;
  const pending = new Map();
  // The host answers whichever document its view shows. Numbering from a random start keeps an
  // answer meant for the document before a reload from settling a call of this one.
  let nextId = 1 + Math.floor(Math.random() * 2 ** 48);
  const call = (kind, name, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      post(JSON.stringify({ id, token: TOKEN, kind, name, args: args === undefined ? null : args }));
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
    value: Object.freeze({ invoke: (command, args) => call("invoke", command, args), currentWindow: () => handle }),
  });
})();
)JS";
  script.replace(script.find("@TOKEN@"), 7, token_literal.dump());
  script.replace(script.find("@POST@"), 6, std::string(post));
  return script;
}

}  // namespace zb
