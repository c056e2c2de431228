#pragma once
// Answers of the system commands when the composition root wired no service for them (the
// core's tests run with none); a running program always has every one.
#include <string_view>

namespace zb::services {

inline constexpr std::string_view kNoLauncher = "service de lancement indisponible";
inline constexpr std::string_view kNoOpener = "service d'ouverture indisponible";
inline constexpr std::string_view kNoIcons = "service d'icônes indisponible";
inline constexpr std::string_view kNoStats = "service de statistiques indisponible";
inline constexpr std::string_view kNoAutostart = "service de démarrage indisponible";
inline constexpr std::string_view kNoHttpClient = "client HTTP indisponible";

}  // namespace zb::services
