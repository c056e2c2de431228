#pragma once
// The session actions' names on the bridge, and which of them end the session.
#include <optional>
#include <string_view>

#include "ports/session.hpp"

namespace zb::services {

inline constexpr std::string_view kInvalidSessionAction = "action de session invalide";
inline constexpr std::string_view kSessionActionNotOffered = "action non proposée par la session";
inline constexpr std::string_view kSessionNeedsConfirmation = "cette action demande une confirmation";
inline constexpr std::string_view kNoSessionControl = "service de session indisponible";

/// "lock", "logout", "suspend", "restart", "shutdown".
std::string_view session_action_name(SessionAction action);

/// The action of a bridge name, exactly as above; nullopt for anything else.
std::optional<SessionAction> parse_session_action(std::string_view name);

/// Whether the action ends the session (log out, restart, shut down): the page asks the
/// person first and says so with the call; the host refuses it otherwise.
bool session_action_needs_confirmation(SessionAction action);

}  // namespace zb::services
