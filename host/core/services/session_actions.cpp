/*
 * Translates session actions to bridge names and back through a single table, so both directions
 * agree.
 */
#include "services/session_actions.hpp"

#include <array>
#include <utility>

namespace zb::services {
namespace {
// The size must match the entries: a spare slot would hold an empty name, which an empty text
// would then match.
constexpr std::array<std::pair<SessionAction, std::string_view>, 5> kNames = {{
    {SessionAction::Lock, "lock"},
    {SessionAction::LogOut, "logout"},
    {SessionAction::Suspend, "suspend"},
    {SessionAction::Restart, "restart"},
    {SessionAction::ShutDown, "shutdown"},
}};
}  // namespace

std::string_view session_action_name(SessionAction action) {
  for (const auto& [a, name] : kNames)
    if (a == action) return name;
  return {};
}

std::optional<SessionAction> parse_session_action(std::string_view name) {
  for (const auto& [a, n] : kNames)
    if (n == name) return a;
  return std::nullopt;
}

// An action not listed here counts as needing no confirmation.
bool session_action_needs_confirmation(SessionAction action) {
  return action == SessionAction::LogOut || action == SessionAction::Restart || action == SessionAction::ShutDown;
}

}  // namespace zb::services
