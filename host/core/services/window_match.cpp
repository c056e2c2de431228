#include "services/window_match.hpp"

#include <algorithm>
#include <charconv>

namespace zb::services {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// 0: starts with the text, 1: a word starts with it, 2: contains it, 3: no match.
int grade(std::string_view haystack, std::string_view needle) {
  const std::string h = ascii_lower(haystack);
  const std::size_t at = h.find(needle);
  if (at == std::string::npos) return 3;
  if (at == 0) return 0;
  for (std::size_t i = h.find(needle); i != std::string::npos; i = h.find(needle, i + 1)) {
    const char before = h[i - 1];
    if (before == ' ' || before == '-' || before == '_' || before == '/' || before == '.' || before == '(') return 1;
  }
  return 2;
}

}  // namespace

std::vector<OpenWindow> match_windows(const std::vector<OpenWindow>& windows, std::string_view query,
                                      std::size_t limit) {
  const std::string needle = ascii_lower(query);
  std::vector<std::pair<int, const OpenWindow*>> found;
  if (needle.empty()) return {};
  for (const OpenWindow& w : windows) {
    const int g = std::min(grade(w.title, needle), grade(w.program, needle));
    if (g < 3) found.emplace_back(g, &w);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<OpenWindow> out;
  for (const auto& [g, w] : found) {
    if (out.size() == limit) break;
    out.push_back(*w);
  }
  return out;
}

std::optional<std::uint64_t> parse_window_id(std::string_view raw) {
  if (raw.empty() || raw.size() > 10 || raw.front() == '0') return std::nullopt;
  if (!std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
  return v;
}

}  // namespace zb::services
