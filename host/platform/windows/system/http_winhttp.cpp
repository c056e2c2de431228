/*
 * Sends blocking GET requests through one WinHTTP session and sorts the outcomes: a transport
 * failure is an error, a status outside 200 to 299 is still an ordinary response, and a body cut
 * short leaves its reason in body_error. get() fixes one deadline and one body limit, then loops:
 * parse() splits the current URL, once() makes a single exchange, and resolve() builds the next
 * URL from the Location header. The loop checks the scheme of a redirect target before connecting
 * to it. Requests share only the session handle and the options, which no method changes.
 */
#include "windows/system/http_winhttp.hpp"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cstdlib>

#include "windows/system/win_text.hpp"

namespace zb::windows_platform {
namespace {

// Closes its handle on scope exit, so the early returns in once() release what was opened before
// them. Copying is deleted because two owners would close the same handle twice.
struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET v = nullptr) : h(v) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// WinHTTP's codes live in winhttp.dll's message table, not the system's.
std::string winhttp_error_text(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
  // address here, hence the cast of a pointer to a pointer and the LocalFree afterwards.
  wchar_t* buffer = nullptr;
  // The module's table is tried first and the system's next, so an ordinary Win32 code finds its
  // text as well.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                 nullptr);
  std::wstring message = n && buffer ? std::wstring(buffer, n) : std::wstring(L"WinHTTP error");
  if (buffer) LocalFree(buffer);
  // Message texts end with a full stop and a line break; trimming them lets the number follow on
  // the same line, as in "The operation timed out (os error 12002)".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.'))
    message.pop_back();
  return narrow(message) + " (os error " + std::to_string(code) + ")";
}

// Call it directly after the failing function: another API call in between may replace the
// thread's last error.
std::string last_winhttp_error() { return winhttp_error_text(GetLastError()); }

struct Parsed {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
};

Result<Parsed> parse(const std::string& url) {
  const std::wstring wide = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 beside a null pointer asks for a pointer into `wide` and a length instead of a
  // copy. The pieces are not null-terminated, so they are copied below by length, while `wide`
  // still exists.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    return make_error(last_winhttp_error());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return make_error(winhttp_error_text(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
  Parsed p;
  p.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  p.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  // Without an explicit port in the URL this is the scheme's default, 443 for https and 80 for
  // http.
  p.port = parts.nPort;
  p.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The extra part still carries its leading '?', so it is appended without a separator: "/a" and
  // "?x=1" give "/a?x=1".
  if (parts.lpszExtraInfo) p.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (p.path.empty()) p.path = L"/";
  if (p.host.empty()) return make_error(winhttp_error_text(ERROR_WINHTTP_INVALID_URL));
  return p;
}

class WinHttpClient final : public HttpClient {
 public:
  // The session is borrowed: no destructor closes it, so it must stay open for as long as the
  // client is used.
  WinHttpClient(HINTERNET session, HttpClientOptions options) : session_(session), options_(std::move(options)) {}

  Result<HttpResponse> get(const std::string& url) override { return get(url, RequestLimits{}); }

  Result<HttpResponse> get(const std::string& url, const RequestLimits& limits) override {
    // A caller can only tighten the limits. With options of 12000 ms, a limit of 5000 gives 5000,
    // while 0 or 20000 gives 12000. The body limit follows the same rule.
    const long timeout = limits.timeout_ms > 0 && limits.timeout_ms < options_.timeout_ms ? limits.timeout_ms
                                                                                          : options_.timeout_ms;
    const std::size_t max_body = limits.max_body_bytes > 0 && limits.max_body_bytes < options_.max_body_bytes
                                     ? limits.max_body_bytes
                                     : options_.max_body_bytes;
    // One deadline serves all the hops, so time spent on the first leaves less for the next. The
    // steady clock keeps it unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::string current = url;
    bool started_https = false;
    for (int hop = 0;; ++hop) {
      const Result<Parsed> target = parse(current);
      if (!target) return make_error(target.error());
      // The first URL sets the rule for the rest: after an https start no hop may go to http. With
      // https_redirects_only an http target is refused even when the first URL was http.
      if (hop == 0) started_https = target.value().https;
      else if (!target.value().https && (started_https || limits.https_redirects_only))
        return make_error("redirection de https vers http refusée");
      std::string location;
      Result<HttpResponse> answer = once(target.value(), deadline, max_body, &location);
      if (!answer) return answer;
      const long status = answer.value().status;
      const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
      // A redirect that is not to be followed, or has no usable Location, goes back to the caller
      // as a plain 3xx response with an empty body.
      if (!redirect || !limits.follow_redirects || location.empty()) return answer;
      // With a maximum of 3, the answers to hops 0, 1 and 2 may each lead on; a redirect answering
      // hop 3, the fourth request, is the error.
      if (hop >= kMaxRedirects) return make_error(winhttp_error_text(ERROR_WINHTTP_REDIRECT_FAILED));
      current = resolve(current, location);
    }
  }

 private:
  static std::string resolve(const std::string& base, const std::string& location) {
    if (location.find("://") != std::string::npos) return location;
    const std::size_t scheme_end = base.find("://");
    const std::size_t host_end = base.find('/', scheme_end + 3);
    const std::string origin = host_end == std::string::npos ? base : base.substr(0, host_end);
    if (!location.empty() && location[0] == '/') return origin + location;
    const std::size_t last = base.find_last_of('/');
    return (last > scheme_end + 2 ? base.substr(0, last + 1) : origin + "/") + location;
  }

  Result<HttpResponse> once(const Parsed& target, std::chrono::steady_clock::time_point deadline,
                            std::size_t max_body, std::string* location) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // WinHTTP takes a timeout of 0 as no limit, so a deadline already reached is turned into 1 ms.
    const int ms = static_cast<int>(std::max<long long>(1, left.count()));
    // Declared before the request, so it is destroyed after it: the request handle closes first,
    // then its connection.
    InternetHandle connection(WinHttpConnect(session_, target.host.c_str(), target.port, 0));
    if (!connection.h) return make_error(last_winhttp_error());
    InternetHandle request(WinHttpOpenRequest(connection.h, L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              target.https ? WINHTTP_FLAG_SECURE : 0));
    if (!request.h) return make_error(last_winhttp_error());
    WinHttpSetTimeouts(request.h, ms, ms, ms, ms);
    // Redirections are ours to follow, so their scheme can be checked before any is asked.
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
    // No certificate error is ever ignored: WinHTTP's defaults check the chain, the name and
    // the dates, and no WINHTTP_OPTION_SECURITY_FLAGS relaxes them.
    if (!WinHttpSendRequest(request.h, L"Accept: */*", DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.h, nullptr))
      return make_error(last_winhttp_error());
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return make_error(last_winhttp_error());
    HttpResponse response;
    response.status = static_cast<long>(status);
    if (status >= 300 && status < 400) {
      // The first query passes no buffer and gets the size in bytes, terminator included; the
      // second fills the buffer and reports the length without it. For "/b" that is 6 bytes, three
      // characters, then 4 bytes, cut to two. When the header is absent, `location` stays empty.
      DWORD bytes = 0;
      WinHttpQueryHeaders(request.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                          WINHTTP_NO_HEADER_INDEX);
      if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && bytes > 0) {
        std::wstring value(bytes / sizeof(wchar_t), L'\0');
        if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                                WINHTTP_NO_HEADER_INDEX)) {
          value.resize(bytes / sizeof(wchar_t));
          *location = narrow(value);
        }
      }
    }
    // An answer outside 200 to 299 is judged by its status alone.
    if (status < 200 || status > 299) return response;
    // From here on a failure no longer discards the response: the status is kept and body_error
    // says why the body is incomplete. A caller has to look at body_error before using the body as
    // whole.
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request.h, &available)) {
        response.body_error = last_winhttp_error();
        break;
      }
      if (available == 0) break;
      // Tested before the block is read, so the body never grows beyond max_body; one of exactly
      // max_body bytes passes.
      if (response.body.size() + available > max_body) {
        response.body_error = "réponse trop grande (plus de " + std::to_string(max_body) + " octets)";
        break;
      }
      const std::size_t at = response.body.size();
      // The string grows by the announced amount, the read writes into the new tail, and the
      // second resize cuts it to what arrived.
      response.body.resize(at + available);
      DWORD got = 0;
      if (!WinHttpReadData(request.h, response.body.data() + at, available, &got)) {
        response.body_error = last_winhttp_error();
        break;
      }
      response.body.resize(at + got);
    }
    return response;
  }

  HINTERNET session_;  // shared by every request; WinHTTP's handles are safe across threads
  HttpClientOptions options_;
};

// getenv gives null for an unset variable, which becomes an empty string here, so unset and empty
// read the same.
std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

Result<std::shared_ptr<HttpClient>> make_winhttp_client(const HttpClientOptions& options) {
  HINTERNET session = WinHttpOpen(widen(options.user_agent).c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  // Before Windows 8.1 there is no automatic proxy type: the machine's default one then.
  if (!session)
    session = WinHttpOpen(widen(options.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return make_error(last_winhttp_error());
  // The session lives as long as the program.
  return std::shared_ptr<HttpClient>(std::make_shared<WinHttpClient>(session, options));
}

WeatherSettings weather_settings_from_environment() {
  WeatherSettings s;
  // The default address of the settings stays in place unless the variable holds some text.
  if (std::string base = environment("ZB_WEATHER_BASE"); !base.empty()) s.base_url = base;
  return s;
}

SuggestSettings suggest_settings_from_environment() {
  SuggestSettings s;
  s.base_url = environment("ZB_SUGGEST_BASE");
  return s;
}

}  // namespace zb::windows_platform
