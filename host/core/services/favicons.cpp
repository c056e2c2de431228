/*
 * Turns a host name sent by the page into the bytes and type of an icon. The name is checked and
 * lower-cased first, and that one form serves as cache file name, part of the request address and
 * key of the failed set. A lookup goes from the disk to the failed hosts, then the fetch budget,
 * then the network, so a kept icon or a known failure costs no token. The mutex guards the failed
 * set and the budget but is not held during disk or network calls, so two threads may fetch one
 * host at once.
 */
#include "services/favicons.hpp"

#include <algorithm>
#include <cctype>

namespace zb::services {

std::optional<std::string> favicon_host(std::string_view raw) {
  if (raw.empty() || raw.size() > 253) return std::nullopt;
  std::string host;
  host.reserve(raw.size());
  for (const char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    // isalnum follows the C locale, which may count bytes above 0x7F as letters; the last test
    // refuses those.
    if (!(std::isalnum(c) || c == '-' || c == '.') || c > 0x7F) return std::nullopt;
    host += static_cast<char>(std::tolower(c));
  }
  std::size_t labels = 0;
  std::string_view last;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label =
        std::string_view(host).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // An empty label also covers a leading, doubled or final dot, so "example.com." is refused.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return std::nullopt;
    ++labels;
    last = label;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // An all-digit last label is an address literal ("127.0.0.1"), never a public name.
  if (labels < 2 || std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return host;
}

std::optional<std::string_view> image_mime(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  // The length is given because the literal begins with NUL: without it the view would be empty.
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\0\0\1\0", 4)) return "image/x-icon";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

// The host is inserted unescaped, so it must already have passed `favicon_host`.
std::vector<std::string> favicon_urls(std::string_view base_override, std::string_view host) {
  while (base_override.ends_with('/')) base_override.remove_suffix(1);
  const auto base = [&](std::string_view own) { return std::string(base_override.empty() ? own : base_override); };
  return {
      base("https://icons.duckduckgo.com") + "/ip3/" + std::string(host) + ".ico",
      base("https://www.google.com") + "/s2/favicons?sz=64&domain=" + std::string(host),
  };
}

bool FaviconStore::take_fetch() {
  std::lock_guard<std::mutex> lock(mutex_);
  return budget_.take(now_());
}

Result<Favicon> FaviconStore::get(std::string_view raw_host) {
  const std::optional<std::string> host = favicon_host(raw_host);
  if (!host) return make_error(std::string(kInvalidFaviconHost));
  // A machine of the person's own network is named to no service, nor looked for on the disk.
  if (settings_.public_name && !settings_.public_name(*host)) return make_error(std::string(kInvalidFaviconHost));
  const std::string path = settings_.cache_dir + "/" + *host;
  if (!settings_.cache_dir.empty()) {
    // A kept file that is no known image falls through to a fetch, whose result replaces it.
    if (std::optional<std::string> kept = files_.read_file(path, kFaviconLimits.max_body_bytes))
      if (const std::optional<std::string_view> mime = image_mime(*kept)) return Favicon{std::move(*kept), *mime};
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_.contains(*host)) return make_error(std::string(kNoFavicon));
  }
  // One token pays for the whole host, even when both services are asked.
  if (!take_fetch()) return make_error(std::string(kTooManyFavicons));
  const std::shared_ptr<HttpClient> client = state_.http_client();
  // Without a client the host is not marked as failed, so a later call can still fetch it.
  if (!client) return make_error(std::string(kNoFavicon));
  for (const std::string& url : favicon_urls(settings_.base_url, *host)) {
    const Result<HttpResponse> answer = client->get(url, kFaviconLimits);
    if (!answer || answer.value().status < 200 || answer.value().status > 299 || answer.value().body_error) continue;
    const std::optional<std::string_view> mime = image_mime(answer.value().body);
    if (!mime) continue;
    Favicon icon{answer.value().body, *mime};
    // Kept for the next start; an icon that cannot be kept is still shown.
    if (!settings_.cache_dir.empty() && files_.create_dirs(settings_.cache_dir))
      (void)files_.write_file_atomic(path, icon.bytes);
    return icon;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  failed_.insert(*host);
  return make_error(std::string(kNoFavicon));
}

}  // namespace zb::services
