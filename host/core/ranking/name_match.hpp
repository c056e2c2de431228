#pragma once
// How well a name answers a typed text: the one rule every kind of row with names is ranked by
// (applications, windows, session actions, other programs' answers).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zb::ranking {

/// Better first. A text of several words takes the grade of its worst-matched word.
enum class Grade {
  Exact = 0,       // the whole name, case, accents, blanks and punctuation aside
  WholeWord = 1,   // each typed word is a word of the name
  WordStart = 2,   // ... or the start of one
  WithinWord = 3,  // ... or inside one
  OneEdit = 4,     // ... or one edit away from one or from its start (a swap of two neighbours, a
                   // letter missing, extra or wrong); never for typed words under four letters
                   // nor for ideographic text
  NoMatch = 5,
};

/// One name's match: its grade, whether the first typed word matched the name's first word, and
/// the name's length in code points (shorter names answer a short text better).
struct NameMatch {
  Grade grade = Grade::NoMatch;
  bool at_start = false;
  std::size_t length = 0;
};

/// How well `name` answers `typed`; both are any UTF-8 text.
NameMatch match_name(std::string_view name, std::string_view typed);

/// The best match over a row's names. `names` before `also` may match exactly; the others
/// (keywords, a program's file name, a generic name) at best as a whole word.
NameMatch match_names(std::span<const std::string> names, std::span<const std::string> also, std::string_view typed);

/// The typed text as choices are remembered under it: folded, words joined by one blank.
std::string normalised_text(std::string_view typed);

}  // namespace zb::ranking
