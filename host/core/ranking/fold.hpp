#pragma once
// Text as the ranking compares it: letter case and accents folded, words split.
#include <string>
#include <string_view>
#include <vector>

namespace zb::ranking {

/// The text's code points with case folded and accents taken off (Latin, Greek and Cyrillic;
/// other scripts keep their letters), combining marks dropped, invalid UTF-8 bytes read as
/// U+FFFD. "Écran" and "ECRAN" fold alike, as do "Ёлка" and "елка"; "ß" becomes "ss".
std::u32string fold(std::string_view utf8);

/// The folded text's words: runs of anything but white space and punctuation. Ideographic
/// text (Chinese, Japanese) has no blanks between words: a run of it is one word.
std::vector<std::u32string> words_of(const std::u32string& folded);

/// True for the scripts whose letters are not spelt (Han, kana, Hangul): one wrong sign there
/// is another word, so no edit is forgiven.
bool is_ideographic(char32_t cp);

}  // namespace zb::ranking
