#include "ranking/fold.hpp"

namespace zb::ranking {
namespace {

// U+00C0..U+017F: the base letter of each, '?' for one kept as it is, '*' for one of two letters.
constexpr std::string_view kLatin1 =
    "aaaaaa*ceeeeiiii"   // À..Ï (Æ)
    "dnooooo?ouuuuy?*"   // Ð..ß (× Þ ß)
    "aaaaaa*ceeeeiiii"   // à..ï (æ)
    "dnooooo?ouuuuy?y";  // ð..ÿ (÷ þ)
constexpr std::string_view kLatinA =
    "aaaaaaccccccccdd"   // Ā..ď
    "ddeeeeeeeeeegggg"   // Đ..ğ
    "gggghhhhiiiiiiii"   // Ġ..į
    "ii**jjkk?lllllll"   // İ..Ŀ (Ĳ ĳ ĸ)
    "lllnnnnnnn??oooo"   // ŀ..ŏ (Ŋ ŋ)
    "oo**rrrrrrssssss"   // Ő..ş (Œ œ)
    "sstttttttuuuuuuu"   // Š..ů
    "uuuuwwyyyzzzzzzs";  // Ű..ſ

void append_latin(std::u32string& out, char32_t cp) {
  const char base = cp < 0x100 ? kLatin1[cp - 0xC0] : kLatinA[cp - 0x100];
  if (base == '?') {
    out += cp == 0xDE ? char32_t{0xFE} : cp;  // Þ → þ
  } else if (base == '*') {
    switch (cp) {
      case 0xC6: case 0xE6: out += U"ae"; break;
      case 0xDF: out += U"ss"; break;
      case 0x132: case 0x133: out += U"ij"; break;
      case 0x152: case 0x153: out += U"oe"; break;
      default: out += cp; break;
    }
  } else {
    out += static_cast<char32_t>(base);
  }
}

// Greek and Cyrillic: lower case, then the accented letters to their base (as their canonical
// decompositions would give once the marks are dropped).
char32_t fold_greek_cyrillic(char32_t cp) {
  // Greek.
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) cp += 0x20;
  switch (cp) {
    case 0x386: case 0x3AC: return 0x3B1;            // ά → α
    case 0x388: case 0x3AD: return 0x3B5;            // έ → ε
    case 0x389: case 0x3AE: return 0x3B7;            // ή → η
    case 0x38A: case 0x3AF: case 0x3CA: case 0x390: return 0x3B9;  // ί ϊ ΐ → ι
    case 0x38C: case 0x3CC: return 0x3BF;            // ό → ο
    case 0x38E: case 0x3CD: case 0x3CB: case 0x3B0: return 0x3C5;  // ύ ϋ ΰ → υ
    case 0x38F: case 0x3CE: return 0x3C9;            // ώ → ω
    case 0x3C2: return 0x3C3;                        // final sigma
    default: break;
  }
  // Cyrillic.
  if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;
  else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;
  else if ((cp >= 0x460 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x4BF) || (cp >= 0x4D0 && cp <= 0x52F)) cp |= 1;
  else if (cp >= 0x4C1 && cp <= 0x4CE && (cp & 1)) cp += 1;
  switch (cp) {
    case 0x450: case 0x451: return 0x435;  // ѐ ё → е
    case 0x439: case 0x45D: return 0x438;  // й ѝ → и
    case 0x453: return 0x433;              // ѓ → г
    case 0x457: return 0x456;              // ї → і
    case 0x45C: return 0x43A;              // ќ → к
    case 0x45E: return 0x443;              // ў → у
    default: return cp;
  }
}

bool is_combining_mark(char32_t cp) {
  return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

bool is_separator(char32_t cp) {
  if (cp < 0x80) return !((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'));
  return cp == 0x85 || cp == 0xA0 || (cp >= 0xA1 && cp <= 0xBF && cp != 0xAA && cp != 0xB5 && cp != 0xBA) ||
         cp == 0xD7 || cp == 0xF7 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x3003) ||
         (cp >= 0x3008 && cp <= 0x3011) || (cp >= 0xFF01 && cp <= 0xFF0F) || cp == 0xFF1A || cp == 0xFF1B ||
         cp == 0xFF1F || cp == 0xFE0F;
}

// One UTF-8 sequence at s[i]: its code point and length; an invalid byte is U+FFFD of length 1.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) { ++i; return b0; }
  if (b0 >= 0xC2 && b0 <= 0xDF) { need = 1; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { need = 2; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { need = 3; cp = b0 & 0x07; min = 0x10000; }
  else { ++i; return 0xFFFD; }
  if (i + need >= s.size()) { ++i; return 0xFFFD; }
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
  i += need + 1;
  return cp;
}

}  // namespace

bool is_ideographic(char32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x2FDF) || (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3100 && cp <= 0x31FF) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
         (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF66 && cp <= 0xFF9F) ||
         (cp >= 0x20000 && cp <= 0x3FFFF);
}

std::u32string fold(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = decode(utf8, i);
    if (cp >= 'A' && cp <= 'Z') cp += 0x20;
    if (is_combining_mark(cp)) continue;
    if (cp >= 0xC0 && cp <= 0x17F) { append_latin(out, cp); continue; }
    if (cp >= 0x370 && cp <= 0x52F) cp = fold_greek_cyrillic(cp);
    // Latin Extended Additional (Vietnamese and others): the case pairs.
    else if (((cp >= 0x1E00 && cp <= 0x1E95) || (cp >= 0x1EA0 && cp <= 0x1EFF))) cp |= 1;
    // Full-width Latin letters and digits, as input methods type them.
    else if (cp >= 0xFF21 && cp <= 0xFF3A) cp = cp - 0xFF21 + 'a';
    else if (cp >= 0xFF41 && cp <= 0xFF5A) cp = cp - 0xFF41 + 'a';
    else if (cp >= 0xFF10 && cp <= 0xFF19) cp = cp - 0xFF10 + '0';
    out += cp;
  }
  return out;
}

std::vector<std::u32string> words_of(const std::u32string& folded) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (char32_t cp : folded) {
    if (is_separator(cp)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += cp;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace zb::ranking
