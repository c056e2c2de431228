#pragma once
// The page side of the bridge, without a browser: checks each message's origin and token,
// then hands commands to the dispatcher and window operations to the shell, and words the
// answer that settles the page's promise.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "bridge/rate_limit.hpp"

namespace zb {

/// Which step decided a message's fate, in the order the steps run.
enum class BridgeVerdict { BadOrigin, TooLarge, BadToken, Malformed, UnknownCommand, Accepted };

/// Longer messages are refused unread: no command takes more than a few short texts, and a
/// message is parsed on the user-interface thread.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 10;
/// Arrays and objects nested deeper inside "args" are refused; the args object itself is level 1
/// and every command reads plain values from it.
inline constexpr int kMaxArgsDepth = 16;
/// The page's own refusal of a call whose message would be longer than `kMaxMessageBytes`.
inline constexpr std::string_view kMessageTooLarge = "message trop volumineux";
/// Refused messages and failed commands each reach the log at most this often per second.
inline constexpr unsigned kLogLinesPerSecond = 4;
/// A log line is cut past this many bytes (after escaping); a text the page chose (a name, a
/// key) is cut shorter still, so the line keeps what the host wrote around it.
inline constexpr std::size_t kMaxLogLineBytes = 512;
inline constexpr std::size_t kMaxLoggedPageText = 120;

class BridgeCore {
 public:
  /// Delivers one answer text to the calling page; the platform moves it to the right thread.
  using Send = std::function<void(std::string answer_json)>;

  BridgeCore(Dispatcher& dispatcher, Shell& shell, std::string origin, std::string token);

  /// `origin` is the sending document's origin as the webview reports it.
  BridgeVerdict handle_message(std::string_view origin, std::string_view caller_label, std::string_view message,
                               Send send);

  /// Receives one line per refused message and per command that answered an error (each kind at
  /// most `kLogLinesPerSecond` a second), and, when `verbose`, per command received; never the
  /// arguments, which may carry what the user typed. Control characters arrive escaped, and
  /// no line is longer than `kMaxLogLineBytes`.
  void set_log(std::function<void(const std::string&)> log, bool verbose) {
    log_ = std::move(log);
    verbose_ = verbose;
  }

  /// The clock of the log's rate limit (the steady clock unless a test sets another).
  void set_clock(std::function<RateLimit::Clock::time_point()> now) { now_ = std::move(now); }

  const std::string& origin() const { return origin_; }
  const std::string& token() const { return token_; }

 private:
  BridgeVerdict refuse(BridgeVerdict verdict, std::string_view origin);
  // Writes one line through `limit` (nullptr: always); callable from any thread.
  void log_line(const std::string& line, RateLimit* limit);
  Answer window_operation(std::string_view op, const Json& args, std::string_view caller_label);

  Dispatcher& dispatcher_;
  Shell& shell_;
  std::string origin_;
  std::string token_;
  std::function<void(const std::string&)> log_;
  bool verbose_ = false;
  std::function<RateLimit::Clock::time_point()> now_ = [] { return RateLimit::Clock::now(); };
  std::mutex log_mutex_;
  RateLimit refused_limit_{kLogLinesPerSecond, std::chrono::seconds(1)};
  RateLimit failed_limit_{kLogLinesPerSecond, std::chrono::seconds(1)};
};

/// The answer text for request `id`: {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":"…"}.
std::string answer_text(const Json& id, const Answer& answer);

/// The script injected before every page of ours: defines `window.hostBridge`. `post` is the
/// JavaScript expression of a function that takes a string and sends it to the host;
/// `platform` names the system the host runs on ("linux"), for texts that name it.
/// `language` is the desktop's interface language ("de"), or "" when it asks for none of them.
std::string page_bridge_script(std::string_view token, std::string_view post, std::string_view platform,
                               std::string_view language = "");

/// A fresh random token for one launch.
std::string make_launch_token();

}  // namespace zb
