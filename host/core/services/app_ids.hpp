#pragma once
// Which installed-application identifiers and search texts the page may send.
#include <optional>
#include <string>
#include <string_view>

namespace zb::services {

inline constexpr std::string_view kInvalidAppId = "identifiant d'application invalide";
inline constexpr std::string_view kUnknownAppId = "application introuvable";
inline constexpr std::string_view kInvalidAppQuery = "recherche d'application invalide";
inline constexpr std::string_view kNoInstalledApps = "service d'applications indisponible";

/// How many applications one search answers: the results panel shows four.
inline constexpr std::size_t kMaxAppResults = 4;

/// The identifier if it is 9 to 255 bytes of ASCII letters, digits, "-", "." and "_" ending in
/// ".desktop" (a desktop file identifier: no path separator, blank or quote can reach the system).
std::optional<std::string> validate_app_id(std::string_view raw);

inline constexpr std::string_view kInvalidAppAction = "action d'application invalide";
inline constexpr std::string_view kUnknownAppAction = "action d'application introuvable";

/// An action's identifier as desktop entries name them: 1 to 64 ASCII letters, digits and dashes.
bool valid_app_action(std::string_view raw);

/// The search text trimmed of Unicode White_Space, if it is valid UTF-8 of at most 200 bytes.
std::optional<std::string> validate_app_query(std::string_view raw);

}  // namespace zb::services
