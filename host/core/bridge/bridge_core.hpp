#pragma once
// The page side of the bridge, without a browser: checks each message's origin and token,
// then hands commands to the dispatcher and window operations to the shell, and words the
// answer that settles the page's promise.
#include <functional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"

namespace zb {

/// Which step decided a message's fate, in the order the steps run.
enum class BridgeVerdict { BadOrigin, BadToken, Malformed, UnknownCommand, Accepted };

class BridgeCore {
 public:
  /// Delivers one answer text to the calling page; the platform moves it to the right thread.
  using Send = std::function<void(std::string answer_json)>;

  BridgeCore(Dispatcher& dispatcher, Shell& shell, std::string origin, std::string token);

  /// `origin` is the sending document's origin as the webview reports it.
  BridgeVerdict handle_message(std::string_view origin, std::string_view caller_label, std::string_view message,
                               Send send);

  /// Receives one line per command that answered an error, and, when `verbose`, per command
  /// received; never the arguments, which may carry what the user typed.
  void set_log(std::function<void(const std::string&)> log, bool verbose) {
    log_ = std::move(log);
    verbose_ = verbose;
  }

  const std::string& origin() const { return origin_; }
  const std::string& token() const { return token_; }

 private:
  Answer window_operation(std::string_view op, const Json& args, std::string_view caller_label);

  Dispatcher& dispatcher_;
  Shell& shell_;
  std::string origin_;
  std::string token_;
  std::function<void(const std::string&)> log_;
  bool verbose_ = false;
};

/// The answer text for request `id`: {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":"…"}.
std::string answer_text(const Json& id, const Answer& answer);

/// The script injected before every page of ours: defines `window.hostBridge`. `post` is the
/// JavaScript expression of a function that takes a string and sends it to the host.
std::string page_bridge_script(std::string_view token, std::string_view post);

/// A fresh random token for one launch.
std::string make_launch_token();

}  // namespace zb
