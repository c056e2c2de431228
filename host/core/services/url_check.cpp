#include "services/url_check.hpp"

#include "text/text.hpp"

namespace zb::services {
namespace {
constexpr std::size_t kMinUrlBytes = 6;
constexpr std::size_t kMaxUrlBytes = 2048;
}  // namespace

Result<std::string> check_open_url(std::string_view raw) {
  const std::string_view url = text::trim_unicode_ws(raw);
  if (url.size() < kMinUrlBytes || url.size() > kMaxUrlBytes) return make_error(std::string(kInvalidUrl));
  if (!url.starts_with("https://") && !url.starts_with("http://")) return make_error(std::string(kSchemeNotAllowed));
  return std::string(url);
}

}  // namespace zb::services
