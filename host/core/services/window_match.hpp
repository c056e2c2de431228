#pragma once
// Which open windows a typed text finds, best first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/windows.hpp"
#include "ranking/choices.hpp"
#include "ranking/row_rank.hpp"

namespace zb::services {

inline constexpr std::string_view kInvalidWindowId = "identifiant de fenêtre invalide";
inline constexpr std::string_view kUnknownWindow = "fenêtre introuvable";

/// How many windows one search answers.
inline constexpr std::size_t kMaxWindowResults = 4;

/// A window a text found, with its rank and the key its choice is remembered under (its
/// program's: window identifiers do not outlive the session).
struct FoundWindow {
  OpenWindow window;
  ranking::RowRank rank;
  std::string choice_key;
};

/// The windows whose title or program name answers `query` by the ranking's rule
/// (ranking/name_match.hpp), best first; equal ranks in the window manager's order.
std::vector<FoundWindow> match_windows(const std::vector<OpenWindow>& windows, std::string_view query,
                                       std::size_t limit, const ranking::Learnt& learnt = {});

/// A window identifier as the page sends it back: decimal digits of a non-zero 32-bit number
/// (X11 identifiers are 29 bits).
std::optional<std::uint64_t> parse_window_id(std::string_view raw);

}  // namespace zb::services
