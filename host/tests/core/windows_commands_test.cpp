// "search_windows" and "activate_window" over a fake window list; the matching order and the
// identifier rule.
#include <gtest/gtest.h>

#include "fakes/services_harness.hpp"
#include "services/window_match.hpp"

namespace zb {
namespace {

struct FakeWindows : OpenWindows {
  // The order stands for the window manager's own and settles equal matches.
  std::vector<OpenWindow> windows;
  std::vector<std::uint64_t> activated;
  Result<std::vector<OpenWindow>> list() override { return windows; }
  // Just 102 has an icon; the others give the empty text that the search must pass on.
  std::string icon(std::uint64_t id) override { return id == 102 ? "data:image/png;base64,QQ==" : ""; }
  // Records an id once it is found in the list, so activated holds successful activations alone.
  Status activate(std::uint64_t id) override {
    for (const OpenWindow& w : windows)
      if (w.id == id) {
        activated.push_back(id);
        return Status::success();
      }
    return make_error(std::string(services::kUnknownWindow));
  }
};

struct WindowsHarness : fakes::ServicesHarness {
  FakeWindows windows;
  WindowsHarness() {
    services.windows = &windows;
    windows.windows = {{101, "notes.txt - Editor", "Editor"},
                       {102, "Terminal", "XTerm"},
                       {103, "Project plan (draft)", "Office"},
                       {104, "My terminal notes", "Viewer"},
                       {105, "Inbox", "Mail"}};
  }
};

// The ids are expected in order, best match first. For xterm the title of 102 holds no such text,
// so the program's name must have been searched too.
TEST(MatchWindows, ByTheRankingOfNamesOverTitleAndProgram) {
  WindowsHarness h;
  struct Case {
    const char* query;
    std::vector<std::uint64_t> ids;
  };
  const Case cases[] = {
      {"term", {102, 104}},        // title start, then a word of a title
      {"TERM", {102, 104}},        // without regard to case
      {"xterm", {102}},            // the program's name
      {"notes", {101, 104}},       // both start or word: the window manager's order
      {"draft", {103}},            // a word in brackets
      {"ote", {101, 104}},         // inside words: inside the first word first
      {"termnial", {102, 104}},    // one swap forgiven
      {"notes my", {104}},         // every word, in any order
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> ids;
    for (const services::FoundWindow& f : services::match_windows(h.windows.windows, c.query, 10)) ids.push_back(f.window.id);
    EXPECT_EQ(ids, c.ids) << c.query;
  }
  // At least four titles contain an e, so the two results come from the limit.
  EXPECT_EQ(services::match_windows(h.windows.windows, "e", 2).size(), 2u);
}

TEST(SearchWindows, AnswersIdTitleProgramAndIconAndNothingWithoutAWindowList) {
  WindowsHarness h;
  // The spaces around the query do not count: the two results are those of term alone.
  const Answer a = h.call("search_windows", {{"query", " term "}});
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_EQ(a.value().size(), 2u);
  // Identifiers are answered as text, the form activate_window takes back.
  EXPECT_EQ(a.value()[0]["id"], "102");
  EXPECT_EQ(a.value()[0]["title"], "Terminal");
  EXPECT_EQ(a.value()[0]["program"], "XTerm");
  EXPECT_EQ(a.value()[0]["icon"], "data:image/png;base64,QQ==");
  EXPECT_EQ(a.value()[0]["rank"]["choiceKey"], "window:xterm") << "remembered by program, which outlives the window";
  EXPECT_EQ(a.value()[1]["icon"], "") << "a window without an icon";
  // Without a window service the search answers an empty list, not an error.
  fakes::ServicesHarness bare;
  const Answer none = bare.call("search_windows", {{"query", "term"}});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value(), Json::array());
}

TEST(ActivateWindow, OnlyListedWindowsByAWellFormedId) {
  WindowsHarness h;
  ASSERT_TRUE(h.call("activate_window", {{"id", "102"}}).ok());
  EXPECT_EQ(h.windows.activated, std::vector<std::uint64_t>{102});
  // A valid id is written in plain decimal digits with no leading zero. 0102 would otherwise be
  // read as 102, which is listed, and 4294967296 is 2 to the power 32, one past what 32 bits hold.
  for (const char* bad : {"", "0", "0102", "-1", "1e3", "4294967296", "12 ", "abc"}) {
    const Answer a = h.call("activate_window", {{"id", bad}});
    ASSERT_FALSE(a.ok()) << bad;
    EXPECT_EQ(a.error(), services::kInvalidWindowId) << bad;
  }
  // Well formed but not listed, so it gets a different error from the malformed ones.
  const Answer unknown = h.call("activate_window", {{"id", "999"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), services::kUnknownWindow);
  EXPECT_EQ(h.windows.activated.size(), 1u);
}

}  // namespace
}  // namespace zb
