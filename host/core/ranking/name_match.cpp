/*
 * Grades how well names answer a typed text, and builds the text that choices are remembered
 * under. Names and typed text are folded and split into words; each typed word takes its best
 * grade over the name's words, and the worst of those becomes the name's grade. Comparisons rely
 * on a lower Grade value being the better one.
 */
#include "ranking/name_match.hpp"

#include <algorithm>
#include <vector>

#include "ranking/fold.hpp"

namespace zb::ranking {
namespace {

constexpr std::size_t kMinEditLetters = 4;

bool has_ideograph(const std::u32string& w) { return std::any_of(w.begin(), w.end(), is_ideographic); }

// Optimal string alignment distance, stopped early: true when `a` and `b` are at most one edit
// apart (a neighbour swap, one letter missing, extra or wrong).
bool within_one_edit(std::u32string_view a, std::u32string_view b) {
  // With the shorter text in a, only two cases remain: equal lengths, or b one letter longer.
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == a.size()) return true;  // equal, or one letter added at the end
  if (a.size() == b.size()) {
    // One wrong letter, or two neighbours swapped.
    if (a.substr(i + 1) == b.substr(i + 1)) return true;
    // "fierfox" and "firefox" first differ at index 2: "er" against "re" is a swap, and "fox"
    // follows in both.
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
  }
  return a.substr(i) == b.substr(i + 1);  // one letter missing from the shorter
}

// The tests run from best to worst, so the first that holds gives the grade. Neither word may be
// empty, because front() is read below; words_of yields no empty words.
Grade word_grade(const std::u32string& typed, const std::u32string& word) {
  if (typed == word) return Grade::WholeWord;
  if (word.starts_with(typed)) return Grade::WordStart;
  if (word.find(typed) != std::u32string::npos) return Grade::WithinWord;
  if (typed.size() < kMinEditLetters || has_ideograph(typed) || has_ideograph(word)) return Grade::NoMatch;
  if (within_one_edit(typed, word)) return Grade::OneEdit;
  // Still being typed: one edit from the word's start ("calcul" of "calculator" as "calcual"),
  // the first letter right (else "xterm" would find every word starting "term").
  if (typed.front() != word.front()) return Grade::NoMatch;
  // One edit changes the length by at most one, so three prefix lengths are enough. "calcual"
  // matches at n = 6, against "calcul". The whole word was tested above, and the four-letter
  // minimum keeps n above zero.
  for (std::size_t n = typed.size() - 1; n <= typed.size() + 1; ++n)
    if (n < word.size() && within_one_edit(typed, std::u32string_view(word).substr(0, n))) return Grade::OneEdit;
  return Grade::NoMatch;
}

struct Folded {
  std::vector<std::u32string> words;
  // Code points of the whole folded text, blanks and punctuation included.
  std::size_t length = 0;
};

Folded folded_words(std::string_view text) {
  const std::u32string f = fold(text);
  return Folded{words_of(f), f.size()};
}

NameMatch match_folded(const Folded& name, const Folded& typed) {
  NameMatch m;
  m.length = name.length;
  if (typed.words.empty() || name.words.empty()) return m;
  // Word lists are compared, not raw texts, so "fire-fox" is exactly "Fire Fox".
  if (name.words == typed.words) {
    m.grade = Grade::Exact;
    m.at_start = true;
    return m;
  }
  Grade worst = Grade::Exact;
  for (std::size_t t = 0; t < typed.words.size(); ++t) {
    Grade best = Grade::NoMatch;
    for (std::size_t w = 0; w < name.words.size() && best != Grade::WholeWord; ++w) {
      const Grade g = word_grade(typed.words[t], name.words[w]);
      if (g < best) {
        best = g;
        // Only the first typed word sets this. On equal grades the earlier name word stays, since
        // a later one must be strictly better.
        if (t == 0) m.at_start = w == 0;
      }
    }
    // One typed word without a match rejects the whole name.
    if (best == Grade::NoMatch) return NameMatch{Grade::NoMatch, false, name.length};
    worst = std::max(worst, best);
  }
  // "fox fire" typed for "Fire Fox" ends here as WholeWord: the words are all there, but in
  // another order.
  m.grade = std::max(worst, Grade::WholeWord);
  return m;
}

// Full ties give false, so the candidate met first is kept.
bool better(const NameMatch& a, const NameMatch& b) {
  if (a.grade != b.grade) return a.grade < b.grade;
  if (a.at_start != b.at_start) return a.at_start;
  return a.length < b.length;
}

}  // namespace

NameMatch match_name(std::string_view name, std::string_view typed) {
  return match_folded(folded_words(name), folded_words(typed));
}

NameMatch match_names(std::span<const std::string> names, std::span<const std::string> also, std::string_view typed) {
  const Folded t = folded_words(typed);
  NameMatch best;
  for (const std::string& n : names) {
    const NameMatch m = match_folded(folded_words(n), t);
    if (better(m, best)) best = m;
  }
  const std::size_t shown_length = names.empty() ? 0 : fold(names.front()).size();
  for (const std::string& n : also) {
    NameMatch m = match_folded(folded_words(n), t);
    // An alternative name counts only when its grade beats the best so far.
    if (m.grade == Grade::NoMatch || (best.grade != Grade::NoMatch && m.grade >= best.grade)) continue;
    // rank_row puts an Exact match above the web search, which a keyword alone must not earn.
    if (m.grade == Grade::Exact) m.grade = Grade::WholeWord;
    // A keyword's place and length say nothing of the name shown.
    m.at_start = false;
    if (!names.empty()) m.length = shown_length;
    if (better(m, best)) best = m;
  }
  return best;
}

// Encodes the folded words back to UTF-8 by hand: U+0434 becomes the bytes D0 B4. Blanks or
// punctuation alone give an empty string, and "fire " gives the same text as "fire".
std::string normalised_text(std::string_view typed) {
  std::string out;
  for (const std::u32string& w : words_of(fold(typed))) {
    if (!out.empty()) out += ' ';
    for (char32_t cp : w) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
  }
  return out;
}

}  // namespace zb::ranking
