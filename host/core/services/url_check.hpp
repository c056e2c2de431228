#pragma once
// The only addresses "open_url" hands to the desktop: plain web addresses of bounded length.
#include <string>
#include <string_view>

#include "result.hpp"

namespace zb::services {

inline constexpr std::string_view kInvalidUrl = "url invalide";
inline constexpr std::string_view kSchemeNotAllowed = "protocole non autorisé";

/// The address trimmed of Unicode White_Space if it is 6 to 2048 bytes long and begins with
/// "https://" or "http://" exactly; the length is judged first, so a short text of another
/// scheme is "url invalide".
Result<std::string> check_open_url(std::string_view raw);

}  // namespace zb::services
