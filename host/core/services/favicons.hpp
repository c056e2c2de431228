#pragma once
// Site icons for the page, fetched by the host and kept on disk: the page shows them from the
// program's own address, so no request of the page ever leaves the machine, and a person's
// icons appear at once on the next start, offline too.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.hpp"
#include "bridge/rate_limit.hpp"
#include "ports/files.hpp"
#include "ports/http.hpp"
#include "result.hpp"

namespace zb {

/// Where site icons come from and where they are kept.
struct FaviconSettings {
  /// Empty: each icon service's own address; else a scheme and host that stands in for all of
  /// them (the path and query stay the service's).
  std::string base_url;
  /// The folder of the kept icons, one file per host name.
  std::string cache_dir;
  /// Whether a well-formed name is one of a public site (under a public suffix, no special-use
  /// or private name); the platform knows the list. Empty: every well-formed name.
  std::function<bool(std::string_view host)> public_name;
};

}  // namespace zb

namespace zb::services {

/// The bounds of one icon request: an icon is small, and late it is of little use.
inline constexpr RequestLimits kFaviconLimits{4000, std::size_t{256} << 10, true};
/// Hosts not kept yet that may be fetched: a burst (the site picker shows every built-in site at
/// once), then one a second, so a page cannot turn the host's requests into a way out.
inline constexpr unsigned kFaviconFetchBurst = 64;
inline constexpr unsigned kFaviconFetchesPerSecond = 1;

inline constexpr std::string_view kInvalidFaviconHost = "nom d'hôte invalide";
inline constexpr std::string_view kNoFavicon = "icône introuvable";
inline constexpr std::string_view kTooManyFavicons = "trop d'icônes demandées à la suite";

/// The host name in lower case if it is one a public site may have: ASCII letters, digits, "-"
/// and ".", at most 253 bytes, labels of 1 to 63 bytes not starting or ending with "-", at least
/// two labels, and not a number (no address literal, no "localhost").
std::optional<std::string> favicon_host(std::string_view raw);

/// The type of an image the page may be given ("image/png", "image/x-icon", "image/gif",
/// "image/jpeg", "image/webp"), read from its first bytes; nothing for anything else.
std::optional<std::string_view> image_mime(std::string_view bytes);

/// The addresses asked for `host`, in order.
std::vector<std::string> favicon_urls(std::string_view base_override, std::string_view host);

struct Favicon {
  std::string bytes;
  std::string_view mime;
};

class FaviconStore {
 public:
  FaviconStore(FaviconSettings settings, ConfigFiles& files, AppState& state)
      : settings_(std::move(settings)), files_(files), state_(state) {}

  /// The icon of `host`: the kept one, else the first image a service answers, then kept. Safe to
  /// call from several threads; it waits for the network, so never on the user-interface thread.
  Result<Favicon> get(std::string_view raw_host);

  /// The clock of the fetch budget (the steady clock unless a test sets another).
  void set_clock(std::function<TokenBucket::Clock::time_point()> now) { now_ = std::move(now); }

 private:
  bool take_fetch();

  FaviconSettings settings_;
  ConfigFiles& files_;
  AppState& state_;
  std::mutex mutex_;
  // Hosts whose fetch failed in this run: asked again only at the next start.
  std::set<std::string> failed_;
  TokenBucket budget_{kFaviconFetchBurst, kFaviconFetchesPerSecond};
  std::function<TokenBucket::Clock::time_point()> now_ = [] { return TokenBucket::Clock::now(); };
};

}  // namespace zb::services
