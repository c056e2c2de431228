/*
 * Checks application ids, search texts and action names, each on its own. A refused value comes
 * back as nullopt or false, without a reason.
 */
#include "services/app_ids.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace zb::services {
namespace {
constexpr std::size_t kMaxIdBytes = 255;
constexpr std::size_t kMaxQueryBytes = 200;
constexpr std::string_view kDesktopSuffix = ".desktop";

bool allowed_in_id(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
         c == '_';
}
}  // namespace

std::optional<std::string> validate_app_id(std::string_view raw) {
  // The name must be longer than the suffix, so ".desktop" alone is refused.
  if (raw.size() <= kDesktopSuffix.size() || raw.size() > kMaxIdBytes || !raw.ends_with(kDesktopSuffix))
    return std::nullopt;
  // No slash is allowed, so an accepted id is a single file name and not a path.
  if (!std::all_of(raw.begin(), raw.end(), allowed_in_id)) return std::nullopt;
  // A leading dot or dash could read as a hidden file or an option to whatever sees the name.
  if (raw.front() == '.' || raw.front() == '-') return std::nullopt;
  return std::string(raw);
}

std::optional<std::string> validate_app_query(std::string_view raw) {
  if (!text::is_valid_utf8(raw)) return std::nullopt;
  // The limit applies after trimming. A blank query is accepted and comes back as an empty string,
  // not nullopt.
  const std::string_view q = text::trim_unicode_ws(raw);
  if (q.size() > kMaxQueryBytes) return std::nullopt;
  return std::string(q);
}

bool valid_app_action(std::string_view raw) {
  if (raw.empty() || raw.size() > 64) return false;
  for (char c : raw)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

}  // namespace zb::services
