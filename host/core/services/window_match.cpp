/*
 * Finds the open windows that answer a typed text and checks the window identifiers that come back
 * as text. match_windows grades each window by title and program, drops those without a match,
 * ranks the rest with the learnt choices, then sorts and cuts the list.
 */
#include "services/window_match.hpp"

#include <algorithm>
#include <charconv>

#include "ranking/name_match.hpp"

namespace zb::services {
std::vector<FoundWindow> match_windows(const std::vector<OpenWindow>& windows, std::string_view query,
                                       std::size_t limit, const ranking::Learnt& learnt) {
  std::vector<FoundWindow> found;
  for (const OpenWindow& w : windows) {
    const std::string names[] = {w.title, w.program};
    const ranking::NameMatch m = ranking::match_names(names, {}, query);
    if (m.grade == ranking::Grade::NoMatch) continue;
    // A window without a program name is keyed by its title instead.
    std::string key = "window:" + ranking::normalised_text(w.program.empty() ? w.title : w.program);
    const ranking::RowRank rank = ranking::rank_row(m, learnt, key);
    found.push_back(FoundWindow{w, rank, std::move(key)});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundWindow& a, const FoundWindow& b) { return a.rank.score > b.rank.score; });
  // Cutting only after the sort keeps the best matches.
  if (found.size() > limit) found.resize(limit);
  return found;
}

std::optional<std::uint64_t> parse_window_id(std::string_view raw) {
  // Ten digits are enough for 4294967295 and cannot overflow 64 bits.
  if (raw.empty() || raw.size() > 10 || raw.front() == '0') return std::nullopt;
  if (!std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
  return v;
}

}  // namespace zb::services
