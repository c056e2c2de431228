#pragma once
// Which typed texts are handed to the calculator, its limits, and what may be copied.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zb::services {

inline constexpr std::string_view kInvalidCalcText = "texte de calcul invalide";
inline constexpr std::string_view kCalcTooLong = "calcul abandonné : trop long";
inline constexpr std::string_view kCalcTooLarge = "calcul abandonné : résultat trop grand";
inline constexpr std::string_view kCalcUnavailable = "calculatrice indisponible";
inline constexpr std::string_view kInvalidCopyText = "texte à copier invalide";
inline constexpr std::string_view kNoClipboard = "presse-papiers indisponible";

/// How long one calculation may run before it is abandoned: well under the time a person
/// waits for a row, far above what an ordinary expression takes (a few milliseconds).
inline constexpr unsigned kCalcTimeLimitMs = 400;
/// Significant digits of an approximate answer; exact integers are printed whole up to the
/// answer's length limit.
inline constexpr int kCalcPrecision = 16;
/// The longest answer the row shows; a longer one is refused with `kCalcTooLarge`.
inline constexpr std::size_t kMaxCalcAnswerBytes = 200;
/// The longest text handed to the calculator (the search box's own limit for a query).
inline constexpr std::size_t kMaxCalcTextBytes = 200;
/// The longest text the page may put on the clipboard.
inline constexpr std::size_t kMaxCopyTextBytes = 4096;

/// The typed text trimmed of Unicode White_Space, if it is valid UTF-8 of at most
/// `kMaxCalcTextBytes`.
std::optional<std::string> validate_calc_text(std::string_view raw);

/// Whether a (trimmed) text is worth handing to the calculator: a digit and an operator, a
/// function's bracket or a conversion ("in", "to", "->"), and nothing that reads as an address.
/// Words with a number ("windows 11", "route 66"), bare numbers ("2024"), telephone numbers
/// ("(555) 123-4567") and dates ("2024-12-16") are not, so the
/// library is neither loaded nor asked for them and the web search keeps the first row.
bool looks_like_calculation(std::string_view text);

/// The text if it is valid UTF-8, not empty, of at most `kMaxCopyTextBytes`, without NUL.
std::optional<std::string> validate_copy_text(std::string_view raw);

}  // namespace zb::services
