#pragma once
// The colour a page names for its window, in the forms the engine computes colours in.
#include <optional>
#include <string_view>

#include "ports/shell.hpp"

namespace zb::window {

inline constexpr std::string_view kInvalidColour = "couleur de fenêtre invalide";

/// "rgb(r, g, b)", "rgba(r, g, b, a)" (r, g, b whole from 0 to 255, a from 0 to 1), "#rgb",
/// "#rrggbb" or "transparent"; nothing for any other text.
std::optional<Colour> parse_page_colour(std::string_view text);

}  // namespace zb::window
