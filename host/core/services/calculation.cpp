#include "services/calculation.hpp"

#include <algorithm>
#include <array>

#include "text/text.hpp"

namespace zb::services {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Signs that join numbers: ASCII operators and brackets, and the multiplication, division,
// root and dot signs people paste from elsewhere.
bool has_operator(std::string_view s) {
  static constexpr std::string_view kAscii = "+-*/^%!()=";
  if (s.find_first_of(kAscii) != std::string_view::npos) return true;
  static constexpr std::array<std::string_view, 6> kSigns = {"×", "÷", "√", "·", "−", "²"};
  return std::any_of(kSigns.begin(), kSigns.end(), [&](std::string_view sign) { return s.find(sign) != s.npos; });
}

// " in ", " to ", "->" or "→" between two parts: a unit or base conversion.
bool has_conversion(std::string_view s) {
  const std::string lower = ascii_lower(s);
  for (std::string_view word : {"in", "to"}) {
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
      const bool blank_before = at > 0 && lower[at - 1] == ' ';
      const std::size_t end = at + word.size();
      const bool blank_after = end < lower.size() && lower[end] == ' ';
      if (blank_before && blank_after) return true;
    }
  }
  return lower.find("->") != std::string::npos || s.find("→") != std::string_view::npos;
}

// A bare number, possibly grouped or with a decimal separator: "2024", "3,5", "06 12 34 56".
bool is_bare_number(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_digit(c) || c == ' ' || c == '.' || c == ','; });
}

bool reads_as_address(std::string_view s) {
  const std::string lower = ascii_lower(s);
  if (lower.find("://") != std::string::npos || lower.starts_with("www.")) return true;
  // A dotted name ("example.com/page-1", "mp3.example.org"): a letter right after a dot that
  // follows a letter or digit is a site, never a decimal separator.
  for (std::size_t dot = lower.find('.'); dot != std::string::npos; dot = lower.find('.', dot + 1)) {
    if (dot == 0 || dot + 1 >= lower.size()) continue;
    const char before = lower[dot - 1];
    if (is_ascii_letter(lower[dot + 1]) && (is_ascii_letter(before) || is_digit(before))) return true;
  }
  return false;
}

// Numbers that are not sums: a telephone number "(555) 123-4567" (a bracket then a blank then
// a digit) or a date "2024-12-16".
bool reads_as_number_pattern(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ')') {
      std::size_t j = i + 1;
      while (j < s.size() && s[j] == ' ') ++j;
      if (j > i + 1 && j < s.size() && is_digit(s[j])) return true;
    }
    const auto digits = [&](std::size_t at, std::size_t n) {
      if (at + n > s.size()) return false;
      for (std::size_t k = at; k < at + n; ++k)
        if (!is_digit(s[k])) return false;
      return true;
    };
    if (digits(i, 4) && i + 10 <= s.size() && s[i + 4] == '-' && digits(i + 5, 2) && s[i + 7] == '-' && digits(i + 8, 2) &&
        (i == 0 || !is_digit(s[i - 1])))
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> validate_calc_text(std::string_view raw) {
  if (!text::is_valid_utf8(raw)) return std::nullopt;
  const std::string_view t = text::trim_unicode_ws(raw);
  if (t.size() > kMaxCalcTextBytes) return std::nullopt;
  return std::string(t);
}

bool looks_like_calculation(std::string_view text) {
  if (text.empty() || text.size() > kMaxCalcTextBytes) return false;
  if (std::none_of(text.begin(), text.end(), is_digit)) return false;
  if (is_bare_number(text) || reads_as_address(text) || reads_as_number_pattern(text)) return false;
  return has_operator(text) || has_conversion(text);
}

std::optional<std::string> validate_copy_text(std::string_view raw) {
  if (raw.empty() || raw.size() > kMaxCopyTextBytes || !text::is_valid_utf8(raw)) return std::nullopt;
  if (raw.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(raw);
}

}  // namespace zb::services
