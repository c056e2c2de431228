#pragma once
// Which open windows a typed text finds, best first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/windows.hpp"

namespace zb::services {

inline constexpr std::string_view kInvalidWindowId = "identifiant de fenêtre invalide";
inline constexpr std::string_view kUnknownWindow = "fenêtre introuvable";

/// How many windows one search answers.
inline constexpr std::size_t kMaxWindowResults = 4;

/// The windows whose title or program name contains `query` (trimmed, not empty; compared
/// without regard to ASCII case): a title or program name that starts with it first, then a
/// word of the title that does, then the rest, each group in the window manager's order.
std::vector<OpenWindow> match_windows(const std::vector<OpenWindow>& windows, std::string_view query,
                                      std::size_t limit);

/// A window identifier as the page sends it back: decimal digits of a non-zero 32-bit number
/// (X11 identifiers are 29 bits).
std::optional<std::uint64_t> parse_window_id(std::string_view raw);

}  // namespace zb::services
