#pragma once
// A row's place among every kind's rows for a typed text: its names' match and what the person
// chose before, as one number the page sorts by.
#include <string>

#include "ranking/choices.hpp"
#include "ranking/name_match.hpp"

namespace zb::ranking {

struct RowRank {
  /// Higher first; 0 for a row that does not answer the text.
  double score = 0;
  /// Whether the row goes above the web search: its name is the text, or the person chose it
  /// for exactly this text more often than the web search.
  bool above_web = false;
};

/// An exact name first; then rows the person chose for this text or a longer one, the most
/// chosen first; then by grade, a match at the name's start first, shorter names first.
RowRank rank_row(const NameMatch& match, const Learnt& learnt, const std::string& key);

}  // namespace zb::ranking
