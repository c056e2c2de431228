/*
 * Combines a name's match with the remembered choices into one sortable score, and decides whether
 * the row goes above the web search.
 */
#include "ranking/row_rank.hpp"

#include <algorithm>

namespace zb::ranking {

RowRank rank_row(const NameMatch& match, const Learnt& learnt, const std::string& key) {
  if (match.grade == Grade::NoMatch) return {};
  const double chosen = std::min(learnt.weight(key), 1000.0);
  RowRank r;
  r.above_web = match.grade == Grade::Exact || learnt.chosen_here(key);
  // Bands far enough apart that no lower one reaches a higher one.
  if (match.grade == Grade::Exact) {
    r.score = 4e7 + chosen * 1e4;
  } else if (chosen >= kLearntFloor) {
    r.score = 3e7 + chosen * 1e4 + (5 - static_cast<int>(match.grade));
  } else {
    const double length = static_cast<double>(std::min<std::size_t>(match.length, 9999));
    // A WordStart match at the name's start, length 7, scores 3e6 + 5e5 + 9993 = 3509993.
    r.score = (5 - static_cast<int>(match.grade)) * 1e6 + (match.at_start ? 5e5 : 0) + (1e4 - length);
  }
  return r;
}

}  // namespace zb::ranking
