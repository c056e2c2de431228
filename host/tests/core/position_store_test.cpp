/*
 * Checks how a bar position is written as text, read back from text, and found in its file under
 * the config directory. The formatting tests pin exact bytes, the parsing tests take good and
 * damaged text, and the file tests put such text into a fake config directory. Reading a position
 * has no error result: a failure ends as the origin 0,0, and only the path lookup reports one. The
 * fake records the calls made to it, which is how the tests see that reading leaves the files
 * alone.
 */
#include "window/position_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fakes/fake_config_files.hpp"
#include "text/text.hpp"

namespace zb::window {
namespace {

const std::string kDir = "/home/u/.config/com.zibrel.toolbar";
const std::string kPath = kDir + "/bar_pos.txt";

TEST(BarPositionFormat, ExactBytes) {
  struct Case {
    Point p;
    std::string bytes;
  };
  // Numbers are written in plain decimals with no more digits than needed to read them back. The
  // smallest double, 5e-324, therefore becomes "0.", 323 zeros and a single 5.
  const Case cases[] = {
      {{120.5, 30}, "120.5 30"},
      {{0, 1016}, "0 1016"},
      {{-15.25, 7}, "-15.25 7"},
      {{0.1, -0.3}, "0.1 -0.3"},
      {{1e21, 1e-7}, "1000000000000000000000 0.0000001"},
      {{1e22, -1e-300}, "10000000000000000000000 -0." + std::string(299, '0') + "1"},
      {{5e-324, 0}, "0." + std::string(323, '0') + "5 0"},
  };
  for (const Case& c : cases) {
    // The trace is cut to 40 characters because two of the cases run to more than 300.
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(format_bar_position(c.p), c.bytes);
  }
  // Five characters, one space and two more make 8, so neither a line end nor a terminator is
  // written.
  EXPECT_EQ(format_bar_position({120.5, 30}).size(), 8u);
}

TEST(BarPositionFormat, ExtremesNeverUseAnExponentAndReadBackExactly) {
  // The largest and smallest doubles stretch the plain form furthest. 0.30000000000000004 is the
  // neighbour of 0.3 and is lost if the writer drops its last digit.
  const double extremes[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                             123456789.123456789, -1e-300, 0.30000000000000004};
  for (double v : extremes) {
    SCOPED_TRACE(v);
    const std::string bytes = format_bar_position({v, -v});
    EXPECT_EQ(bytes.find_first_of("eE"), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    const Point back = parse_bar_position(bytes);
    // Compared exactly and not nearly: a bar saved and loaded again must not drift.
    EXPECT_EQ(back.x, v);
    EXPECT_EQ(back.y, -v);
  }
}

struct ReadCase {
  const char* name;
  std::string bytes;
  Point expected;
};

class BarPositionReading : public ::testing::TestWithParam<ReadCase> {};

// Text is split at white space, pieces that are not numbers are dropped, and exactly two numbers
// must remain. "10,20" is one piece and no number, so nothing remains. "1e400" still counts as a
// number though it overflows: with "5" the pair is refused, and with "10 20" there are three.
// Bytes that are not UTF-8 refuse the whole text, even where 10 and 20 stand intact.
TEST_P(BarPositionReading, KeepsExactlyTwoNumbersOrFallsBackToOrigin) {
  const ReadCase& c = GetParam();
  const Point p = parse_bar_position(c.bytes);
  EXPECT_EQ(p.x, c.expected.x);
  EXPECT_EQ(p.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    PositionStore, BarPositionReading,
    ::testing::Values(ReadCase{"as_written", "120.5 30", {120.5, 30}},
                      ReadCase{"three_numbers", "10 20 30", {0, 0}},
                      ReadCase{"words_between_numbers", "x 10 y 20", {10, 20}},
                      ReadCase{"comma_joined", "10,20", {0, 0}},
                      ReadCase{"line_ends", "10\n20\n", {10, 20}},
                      ReadCase{"crlf_line_ends", "10\r\n20\r\n", {10, 20}},
                      ReadCase{"exponent_and_sign", "1e3 -2", {1000, -2}},
                      ReadCase{"runs_and_tabs", "\t  -7.5 \t\v\f 8  ", {-7.5, 8}},
                      ReadCase{"unicode_white_space", "10\u00a020\u3000", {10, 20}},
                      ReadCase{"plus_sign_and_bare_fraction", "+5 .5", {5, 0.5}},
                      ReadCase{"one_number", "42", {0, 0}},
                      ReadCase{"empty", "", {0, 0}},
                      ReadCase{"only_blanks", " \n ", {0, 0}},
                      ReadCase{"infinity_word_is_not_a_number", "inf 5", {0, 0}},
                      ReadCase{"nan_word_is_dropped", "NaN 10 20", {10, 20}},
                      ReadCase{"overflowing_piece_refuses_the_pair", "1e400 5", {0, 0}},
                      ReadCase{"overflowing_piece_counts_as_a_third_number", "1e400 10 20", {0, 0}},
                      ReadCase{"negative_overflow_counts_too", "10 20 -1e999", {0, 0}},
                      ReadCase{"tiny_piece_reads_as_zero", "0." + std::string(400, '0') + "1 5", {0, 5}},
                      ReadCase{"huge_piece_with_negative_exponent_counts",
                               "1" + std::string(400, '0') + "e-1 5 7", {0, 0}},
                      ReadCase{"not_utf8", std::string("10 20 \xff\xfe"), {0, 0}},
                      ReadCase{"not_utf8_piece_alone", std::string("\xc3( 10 20"), {0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BarPositionPath, InTheConfigDirectoryOrConfigDirError) {
  fakes::FakeConfigFiles files;
  const Result<std::string> path = bar_position_path(&files);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), kPath);
  EXPECT_EQ(directory_of(path.value()), kDir);

  // The same fake now fails to name a directory, and the reason must come back behind the "config
  // dir: " prefix.
  files.dir = make_error("no home directory");
  const Result<std::string> none = bar_position_path(&files);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "config dir: no home directory");

  const Result<std::string> unwired = bar_position_path(nullptr);
  ASSERT_FALSE(unwired.ok());
  // Searching backwards from position 0 tests for a prefix, so the rest of the message stays free
  // to change.
  EXPECT_EQ(unwired.error().rfind("config dir: ", 0), 0u);
}

TEST(ReadBarPosition, ReadsTheFileAndNeverWrites) {
  fakes::FakeConfigFiles files;
  files.files[kPath] = "x 10 y 20";
  const Point p = read_bar_position(&files);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  // The full list of calls is compared, so an additional write or a second read would fail here.
  EXPECT_EQ(files.calls, (std::vector<std::string>{"config_dir", "read_file " + kPath}));
  EXPECT_EQ(files.files[kPath], "x 10 y 20");
}

TEST(ReadBarPosition, AFileLargerThanTheBoundIsNotRead) {
  fakes::FakeConfigFiles files;
  // Five characters more than the bound allows. The text would parse as 10 and 20, so the origin
  // can only come from the size check.
  files.files[kPath] = "10 20" + std::string(kMaxBarPositionBytes, ' ');
  Point p = read_bar_position(&files);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  files.files[kPath] = "10 20" + std::string(kMaxBarPositionBytes - 5, ' ');
  p = read_bar_position(&files);
  EXPECT_EQ(p.x, 10) << "exactly at the bound is still read";
  EXPECT_EQ(p.y, 20);
}

TEST(ReadBarPosition, EveryFailureGivesTheOrigin) {
  struct Case {
    const char* name;
    void (*setup)(fakes::FakeConfigFiles&);
  };
  // The last two cases store a valid "5 6", so the origin they expect comes from the failure and
  // not from an absent position.
  const Case cases[] = {
      {"no_file", [](fakes::FakeConfigFiles&) {}},
      {"unreadable", [](fakes::FakeConfigFiles& f) {
         f.files[kPath] = "5 6";
         f.fail["read_file"] = "x";
       }},
      {"no_config_dir", [](fakes::FakeConfigFiles& f) {
         f.files[kPath] = "5 6";
         f.dir = make_error("no home directory");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeConfigFiles files;
    c.setup(files);
    // Copied after the setup, so the comparison below sees only what the read itself changes.
    const auto before = files.files;
    const Point p = read_bar_position(&files);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(files.files, before);
    // A read must not create the config directory either.
    EXPECT_TRUE(files.dirs.empty());
  }
  const Point unwired = read_bar_position(nullptr);
  EXPECT_EQ(unwired.x, 0);
  EXPECT_EQ(unwired.y, 0);
}

}  // namespace
}  // namespace zb::window
