/*
 * Checks the text helpers: trimming and splitting at Unicode white space, decoding damaged UTF-8
 * and percent escapes, and turning numbers into text and back. The helpers differ in how they
 * treat bad input: the splitter and the number parser return an empty optional, while the lossy
 * decoders put U+FFFD in its place. The formatter and the parser are also tested together, since a
 * formatted number has to parse back to the same value.
 */
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb::text {
namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  // The no-break space, ideographic space and line separator take several bytes each, so trimming
  // has to work on code points. A stray 0xFF byte isn't white space and is kept.
  EXPECT_EQ(trim_unicode_ws(" \t\n\r\v\f a b \u00a0\u3000\u2028"), "a b");
  EXPECT_EQ(trim_unicode_ws("\u200bx\u200b"), "\u200bx\u200b") << "zero-width space is not White_Space";
  EXPECT_EQ(trim_unicode_ws("   "), "");
  EXPECT_EQ(trim_unicode_ws(" \xff "), "\xff");
}

TEST(Text, SplitAtWhiteSpaceRunsAndRefuseInvalidUtf8) {
  // The pieces are string views into the input. They stay valid here because a string literal
  // lives as long as the program.
  auto parts = split_unicode_ws("  x 10\u00a0\u00a0y\n20 ");
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts, (std::vector<std::string_view>{"x", "10", "y", "20"}));
  EXPECT_FALSE(split_unicode_ws("10 \xc3 20").has_value());
}

// A sequence cut short gives one U+FFFD, not one per byte. Percent escapes are turned into bytes
// first and read as UTF-8 afterwards, so "%C3%A9" joins into one letter; malformed escapes such as
// "%zz" stay as typed.
TEST(Text, LossyUtf8AndPercentDecoding) {
  EXPECT_EQ(utf8_lossy("a\xffz"), "a\uFFFDz");
  EXPECT_EQ(utf8_lossy("\xe2\x82"), "\uFFFD");
  EXPECT_EQ(percent_decode_lossy("/a%2Fb%20c"), "/a/b c");
  EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode_lossy("%C3%A9%FF"), "\u00e9\uFFFD");
}

TEST(Text, ParseDecimalAcceptsWholeNumbersOnly) {
  struct Case {
    const char* in;
    std::optional<double> out;
  };
  const Case cases[] = {{"10", 10},     {"-2", -2},       {"+3.5", 3.5},  {"1e3", 1000},  {"1.", 1},
                        {".5", 0.5},    {"-.5e1", -5},    {"1E+2", 100},  {"", {}},       {".", {}},
                        {"1e", {}},     {"10,20", {}},    {"x", {}},      {"inf", {}},    {"nan", {}},
                        {"0x10", {}},   {"1 ", {}},       {"--1", {}}};
  for (const Case& c : cases) EXPECT_EQ(parse_decimal(c.in), c.out) << c.in;
}

// The digits count as much as the exponent: a 1 with 400 zeros and "e-1" is 10^399 and overflows
// to infinity, while the same digits with "e-800" make 10^-400 and become zero.
TEST(Text, ParseDecimalOutOfRangeFollowsTheMagnitudeNotTheExponentSign) {
  const std::string zeros(400, '0');
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string in;
    double out;
  };
  const Case cases[] = {
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0." + zeros + "1", 0.0},           // tiny without an exponent
      {"-." + zeros + "1", -0.0},
      {"0." + zeros + "1e+10", 0.0},       // a positive exponent that does not lift it to one
      {"1" + zeros + "e-1", inf},          // huge despite a negative exponent
      {"-1" + zeros + ".5e-50", -inf},
      {"1" + zeros + "e-800", 0.0},
  };
  for (const Case& c : cases) {
    const auto v = parse_decimal(c.in);
    ASSERT_TRUE(v.has_value()) << c.in.substr(0, 20);
    EXPECT_EQ(*v, c.out) << c.in.substr(0, 20);
    // Needed because -0.0 == 0.0 holds, so the comparison above can't see a lost sign.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.out)) << c.in.substr(0, 20);
  }
}

TEST(Text, PlainShortestNeverUsesAnExponent) {
  EXPECT_EQ(format_plain_shortest(120.5), "120.5");
  EXPECT_EQ(format_plain_shortest(1016), "1016");
  EXPECT_EQ(format_plain_shortest(-15.25), "-15.25");
  EXPECT_EQ(format_plain_shortest(0.1), "0.1");
  const std::string big = format_plain_shortest(1e21);
  EXPECT_EQ(big, "1000000000000000000000");
  const std::string tiny = format_plain_shortest(1.5e-7);
  EXPECT_EQ(tiny, "0.00000015");
  EXPECT_EQ(format_plain_shortest(1e300), "1" + std::string(300, '0'));
  EXPECT_EQ(format_plain_shortest(0.0), "0");
  EXPECT_EQ(format_plain_shortest(std::numeric_limits<double>::infinity()), "0");
  EXPECT_EQ(format_plain_shortest(std::numeric_limits<double>::quiet_NaN()), "0");
  // Includes the largest double and the negative one nearest to zero. Parsing the text back must
  // give exactly the same value.
  for (double v : {1e300, -4.9e-324, 123456789.123, 1e-300, 1.7976931348623157e308}) {
    const std::string s = format_plain_shortest(v);
    EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
    EXPECT_EQ(*parse_decimal(s), v) << s;
  }
}

// Plain widening of 7.1f gives about 7.0999999, so the result must come from the float's shortest
// decimal text and not from a cast.
TEST(Text, FloatShortestDoubleKeepsTheFloatsDigits) {
  EXPECT_EQ(float_as_shortest_double(7.5f), 7.5);
  EXPECT_EQ(float_as_shortest_double(7.1f), 7.1);
  EXPECT_EQ(float_as_shortest_double(33.333332f), 33.333332);
}

}  // namespace
}  // namespace zb::text
