#include "services/app_names.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace zb::services {
namespace {
constexpr std::size_t kMaxNameBytes = 64;

bool allowed_in_name(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '+' ||
         c == '-' || c == '.' || c == '_';
}
}  // namespace

std::optional<std::string> validate_app_name(std::string_view raw) {
  const std::string_view name = text::trim_unicode_ws(raw);
  if (name.empty() || name.size() > kMaxNameBytes) return std::nullopt;
  // Byte-wise is enough: every allowed character is ASCII, so any byte of a multi-byte
  // character (or an invalid byte) is refused here.
  if (!std::all_of(name.begin(), name.end(), allowed_in_name)) return std::nullopt;
  return std::string(name);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_allowed_app(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return std::find(ALLOWED_APPS.begin(), ALLOWED_APPS.end(), lower) != ALLOWED_APPS.end();
}

}  // namespace zb::services
