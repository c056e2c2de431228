#include "linux/system/http_curl.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace zb::linux_platform {
namespace {

struct EasyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;
struct ShareCleanup {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
using SharePtr = std::unique_ptr<CURLSH, ShareCleanup>;
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

// What one transfer saw, filled by curl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  std::size_t max_body = 0;
  std::string body;
  // Status of the last answer head that was complete and is not one curl moves past
  // (1xx interim answers, redirections it follows).
  std::optional<long> final_head;
  bool skipped_error_body = false;
  bool too_large = false;
  // The Location of the head being read, and whether it would have left TLS for plain HTTP.
  std::string location;
  bool downgrade = false;
};

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

long response_code(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (starts_with_ci(line, "location:")) t->location = std::string(trim_blanks(line.substr(9)));
  if (line == "\r\n" || line == "\n") {
    const long code = response_code(t->easy);
    if (code >= 200 && (code < 300 || code >= 400)) t->final_head = code;
    // A redirection that leaves TLS would send the request, and take the answer, in clear
    // text; a relative Location keeps the scheme. Stopping here ends the transfer before
    // curl follows it.
    if (code >= 300 && code < 400 && starts_with_ci(t->location, "http:")) {
      const char* current = nullptr;
      curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &current);
      if (current && starts_with_ci(current, "https:")) {
        t->downgrade = true;
        return 0;
      }
    }
    t->location.clear();
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const long code = response_code(t->easy);
  // The body of an unsuccessful answer is never read: its status is all the caller reports.
  if (code < 200 || code > 299) {
    t->skipped_error_body = true;
    return 0;
  }
  if (n > t->max_body - t->body.size()) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient(HttpClientOptions options, SharePtr share) : options_(std::move(options)), share_(std::move(share)) {
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CurlHttpClient::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CurlHttpClient::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    // Name lookups and TLS sessions are shared; live connections are not, as curl does not
    // support sharing them between threads that run transfers at the same time.
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  Result<HttpResponse> get(const std::string& url) override { return get(url, RequestLimits{}); }

  Result<HttpResponse> get(const std::string& url, const RequestLimits& limits) override {
    const long timeout_ms = limits.timeout_ms > 0 ? std::min(limits.timeout_ms, options_.timeout_ms) : options_.timeout_ms;
    const std::size_t max_body =
        limits.max_body_bytes > 0 ? std::min(limits.max_body_bytes, options_.max_body_bytes) : options_.max_body_bytes;
    EasyPtr easy(curl_easy_init());
    if (!easy) return make_error(curl_easy_strerror(CURLE_FAILED_INIT));
    SlistPtr headers(curl_slist_append(nullptr, "Accept: */*"));
    if (!headers) return make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY));

    Transfer t;
    t.easy = easy.get();
    t.max_body = max_body;
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts over TLS stays on it; the header check below also catches a
    // chain that reached TLS on the way.
    const bool https_only = limits.https_redirects_only || starts_with_ci(url, "https:");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https_only ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, limits.follow_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Worker threads must not be interrupted by the signals curl would otherwise use for
    // time-outs of name lookups.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SHARE, share_.get());
    if (!options_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

    const CURLcode rc = curl_easy_perform(h);
    if (t.downgrade) return make_error(std::string(kRedirectToHttpRefused));
    if (rc == CURLE_OK) return HttpResponse{response_code(h), std::move(t.body), std::nullopt};
    if (rc == CURLE_WRITE_ERROR && t.skipped_error_body) return HttpResponse{response_code(h), {}, std::nullopt};
    if (rc == CURLE_WRITE_ERROR && t.too_large)
      return HttpResponse{response_code(h), {}, body_too_large_text(max_body)};

    std::string text = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(rc));
    // The head arrived and only the body failed (for example the time limit passed while it
    // came in): the caller still learns the status.
    if (t.final_head) return HttpResponse{*t.final_head, {}, std::move(text)};
    return make_error(std::move(text));
  }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlHttpClient*>(user)->mutexes_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlHttpClient*>(user)->mutexes_[slot(data)].unlock();
  }
  static std::size_t slot(curl_lock_data data) {
    const auto i = static_cast<std::size_t>(data);
    return i < CURL_LOCK_DATA_LAST ? i : 0;
  }

  HttpClientOptions options_;
  SharePtr share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

CURLcode global_init() {
  // curl's global set-up is not thread-safe and must happen once, before any transfer.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  return rc;
}

}  // namespace

Result<std::shared_ptr<HttpClient>> make_curl_http_client(const HttpClientOptions& options) {
  if (const CURLcode rc = global_init(); rc != CURLE_OK) return make_error(curl_easy_strerror(rc));
  // Refuse at start rather than at the first request when curl cannot make handles at all.
  if (!EasyPtr(curl_easy_init())) return make_error(curl_easy_strerror(CURLE_FAILED_INIT));
  SharePtr share(curl_share_init());
  if (!share) return make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  return std::shared_ptr<HttpClient>(std::make_shared<CurlHttpClient>(options, std::move(share)));
}

WeatherSettings weather_settings_from_environment() {
  WeatherSettings settings;
  if (const char* base = std::getenv("ZB_WEATHER_BASE"); base && *base) settings.base_url = base;
  // One stand-in for both hosts of the second source, whose paths differ.
  if (const char* base = std::getenv("ZB_WEATHER_FALLBACK_BASE"); base && *base)
    settings.geocoding_base_url = settings.forecast_base_url = base;
  return settings;
}

SuggestSettings suggest_settings_from_environment() {
  SuggestSettings settings;
  if (const char* base = std::getenv("ZB_SUGGEST_BASE"); base && *base) settings.base_url = base;
  return settings;
}

std::string body_too_large_text(std::size_t limit) {
  return "réponse trop volumineuse (plus de " + std::to_string(limit) + " octets)";
}

}  // namespace zb::linux_platform
