// "search_files", "open_file" and "show_in_folder" over a fake file finder; typed paths and
// the paths the page may open or show.
#include <gtest/gtest.h>

#include "fakes/services_harness.hpp"
#include "services/file_search.hpp"

namespace zb {
namespace {

// Stands in for the desktop's file finder: it answers from fixed data and records what was asked.
// recent gives the same single file whatever the query, so a test can check the query passed on
// but not how matches are chosen.
struct FakeFinder : FileFinder {
  std::vector<std::pair<std::string, std::string>> listed;  // (dir, prefix) asked
  std::vector<std::string> recent_asked;
  std::vector<std::string> opened;
  std::vector<std::string> shown;
  Result<std::vector<FoundFile>> recent(const std::string& query, std::size_t limit) override {
    recent_asked.push_back(query);
    std::vector<FoundFile> out = {{"/home/ann/report.odt", "report.odt", false, ""}};
    // The cut takes the smaller of the two sizes because resize alone would also grow the list,
    // adding blank rows whenever the limit is above one.
    out.resize(std::min(out.size(), limit));
    return out;
  }
  // Answers one made-up folder entry, the typed start with an x added: dir "/etc/" and prefix "pa"
  // give "/etc/pax". The limit is ignored.
  Result<std::vector<FoundFile>> list_folder(const std::string& dir, const std::string& prefix, std::size_t) override {
    listed.emplace_back(dir, prefix);
    return std::vector<FoundFile>{{dir + prefix + "x", prefix + "x", true, "data:image/png;base64,QQ=="}};
  }
  // Paths typed with "~/" are expanded from this folder, so "~/Doc" has to reach list_folder as
  // "/home/ann/" and "Doc".
  std::string home() override { return "/home/ann"; }
  Status open(const std::string& path) override {
    opened.push_back(path);
    return Status::success();
  }
  Status show_in_folder(const std::string& path) override {
    // The failure returns before the path is recorded, so shown holds successful requests only and
    // a test can tell the two apart.
    if (path == "/gone") return make_error("no such file");
    shown.push_back(path);
    return Status::success();
  }
};

// An index that knows some files and records the words it was asked for.
struct FakeIndex : FileIndex {
  std::vector<FoundFile> known;
  std::vector<std::vector<std::string>> asked;
  std::vector<std::size_t> limits;
  // Matching is not imitated: the known files come back whatever the words are, cut to the limit.
  // What the service does with the answer is then the one thing a test sees.
  std::vector<FoundFile> find(const std::vector<std::string>& words, std::size_t limit) override {
    asked.push_back(words);
    limits.push_back(limit);
    std::vector<FoundFile> out = known;
    out.resize(std::min(out.size(), limit));
    return out;
  }
};

// Plugs the finder into the services the commands run on. The services keep a pointer to this
// object's own member, so a copy of the harness would still point at the finder of the first one.
struct FilesHarness : fakes::ServicesHarness {
  FakeFinder finder;
  FilesHarness() { services.found_files = &finder; }
};

// The name is what follows the last slash, "a report" for "/srv/a report". With no slash, rfind
// gives npos, adding 1 wraps to 0 and the whole text is the name.
FoundFile file(const std::string& path) { return {path, path.substr(path.rfind('/') + 1), false, ""}; }

// Keeps just the paths, so two lists compare by which files they hold and in what order.
std::vector<std::string> paths(const std::vector<FoundFile>& files) {
  std::vector<std::string> out;
  for (const FoundFile& f : files) out.push_back(f.path);
  return out;
}

// The recent list is taken whole before the index's, and a path already taken is skipped before it
// counts. With a limit of 4, recent "/a" and an index answer of /a to /e give /a, /b, /c, /d: the
// second /a costs no place.
TEST(MergeFoundFiles, RecentFirstThenTheIndexsOwnNoPathTwiceAtMostTheLimit) {
  struct Case {
    const char* behaviour;
    std::vector<std::string> recent, indexed;
    std::size_t limit;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"recent files keep their order ahead of the index's", {"/r1", "/r2"}, {"/i1", "/i2"}, 4, {"/r1", "/r2", "/i1", "/i2"}},
      {"a file in both lists shows once, where the recent list has it", {"/a", "/b"}, {"/b", "/c", "/a"}, 4, {"/a", "/b", "/c"}},
      {"the index repeating itself shows a file once", {}, {"/x", "/x", "/y"}, 4, {"/x", "/y"}},
      {"the limit cuts the index's files first", {"/r1", "/r2", "/r3"}, {"/i1", "/i2"}, 4, {"/r1", "/r2", "/r3", "/i1"}},
      {"recent files alone can fill the limit", {"/r1", "/r2", "/r3", "/r4", "/r5"}, {"/i1"}, 4, {"/r1", "/r2", "/r3", "/r4"}},
      {"no index answer leaves the recent files alone", {"/r1"}, {}, 4, {"/r1"}},
      {"no recent file leaves the index's", {}, {"/i1", "/i2", "/i3", "/i4", "/i5"}, 4, {"/i1", "/i2", "/i3", "/i4"}},
      {"a duplicate does not take a place under the limit", {"/a"}, {"/a", "/b", "/c", "/d", "/e"}, 4, {"/a", "/b", "/c", "/d"}},
      {"nothing at all", {}, {}, 4, {}},
  };
  for (const Case& c : cases) {
    std::vector<FoundFile> recent, indexed;
    for (const std::string& p : c.recent) recent.push_back(file(p));
    for (const std::string& p : c.indexed) indexed.push_back(file(p));
    EXPECT_EQ(paths(services::merge_found_files(recent, indexed, c.limit)), c.want) << c.behaviour;
  }
}

// Words keep the order of their first appearance, so "x x y x" gives x, y. Ten different words are
// cut to the first eight, and tabs separate words just as spaces do.
TEST(IndexWords, SplitAtBlanksEachOnceAtMostTheLimit) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"report", {"report"}},
      {"quarterly report", {"quarterly", "report"}},
      {"  a \t b  ", {"a", "b"}},
      {"x x y x", {"x", "y"}},
      // Outside input goes on as typed: quotes, braces and backslashes are the index's to bind.
      {"na\"me \\} '}", {"na\"me", "\\}", "'}"}},
      {"été Ünïcode", {"été", "Ünïcode"}},
      {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(services::index_words(c.text), c.want) << c.text;
}

TEST(SearchFiles, RecentFilesFirstThenTheIndexsWordsFoundOnceWithinTheLimit) {
  FilesHarness h;
  FakeIndex index;
  // Five files against an answer of four rows, the first being the fake finder's recent file too:
  // one search shows the order, the dropped copy and the cut.
  index.known = {file("/home/ann/report.odt"), file("/home/ann/old report.txt"), file("/srv/a report"),
                 file("/srv/b report"), file("/srv/c report")};
  h.services.file_index = &index;
  const Answer a = h.call("search_files", {{"query", " old  report old "}});
  ASSERT_TRUE(a.ok()) << a.error();
  std::vector<std::string> got;
  for (const Json& row : a.value()) got.push_back(row["path"]);
  // The recent file first; the index's copy of it dropped; four rows in all.
  EXPECT_EQ(got, (std::vector<std::string>{"/home/ann/report.odt", "/home/ann/old report.txt", "/srv/a report",
                                           "/srv/b report"}));
  EXPECT_EQ(index.asked, (std::vector<std::vector<std::string>>{{"old", "report"}}));
  // The index is asked for one row more than is shown. Its copy of the recent file is dropped in
  // the merge, and the answer can still fill up.
  EXPECT_EQ(index.limits, std::vector<std::size_t>{services::kMaxFileResults + 1});
  // A typed path lists its folder and never asks the index.
  ASSERT_TRUE(h.call("search_files", {{"query", "/srv/a"}}).ok());
  // A blank text succeeds as well, and like the path it leaves the index alone.
  ASSERT_TRUE(h.call("search_files", {{"query", "   "}}).ok());
  // The count stands at the one call made by the first search.
  EXPECT_EQ(index.asked.size(), 1u);
}

// The split falls after the last slash, which stays with the folder: "/usr/sh" gives "/usr/" and
// "sh". A "." or ".." segment, a relative path and "~user" have no completion at all, and "~"
// counts only when a slash follows it.
TEST(PathCompletion, SplitsTypedPathsIntoFolderAndStart) {
  struct Case {
    const char* typed;
    std::optional<std::pair<std::string, std::string>> want;
  };
  const Case cases[] = {
      {"/usr/sh", std::pair<std::string, std::string>{"/usr/", "sh"}},
      {"/", std::pair<std::string, std::string>{"/", ""}},
      {"/etc/", std::pair<std::string, std::string>{"/etc/", ""}},
      {"~/Doc", std::pair<std::string, std::string>{"/home/ann/", "Doc"}},
      {"~/", std::pair<std::string, std::string>{"/home/ann/", ""}},
      {"/usr/../etc/pa", std::nullopt},
      {"~/./x", std::nullopt},
      {"~user/x", std::nullopt},
      {"usr/sh", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto at = services::path_completion(c.typed, "/home/ann");
    // This has to stop the case on a mismatch, since the next line reads c.want, which may hold
    // nothing.
    ASSERT_EQ(at.has_value(), c.want.has_value()) << c.typed;
    if (at) EXPECT_EQ(std::make_pair(at->dir, at->prefix), *c.want) << c.typed;
  }
  EXPECT_FALSE(services::path_completion("~/x", ""));
}

TEST(SearchFiles, PathsListTheirFolderOtherTextSearchesTheRecentList) {
  FilesHarness h;
  const Answer path = h.call("search_files", {{"query", "~/Doc"}});
  ASSERT_TRUE(path.ok()) << path.error();
  // The whole array is compared, so a row with an extra or missing key fails too. The page gets
  // the expanded path, not the "~" that was typed.
  EXPECT_EQ(path.value(), (Json::array({Json{{"path", "/home/ann/Docx"},
                                              {"name", "Docx"},
                                              {"directory", true},
                                              {"icon", "data:image/png;base64,QQ=="}}})));
  EXPECT_EQ(h.finder.listed, (std::vector<std::pair<std::string, std::string>>{{"/home/ann/", "Doc"}}));
  const Answer words = h.call("search_files", {{"query", " report "}});
  ASSERT_TRUE(words.ok()) << words.error();
  EXPECT_EQ(words.value()[0]["name"], "report.odt");
  // The blanks around the typed text are gone before the finder sees it.
  EXPECT_EQ(h.finder.recent_asked, std::vector<std::string>{"report"});
  // A path that climbs out is no search at all.
  const Answer climbing = h.call("search_files", {{"query", "/a/../b"}});
  // The call succeeds with an empty list instead of an error, and the count below shows that the
  // finder was not asked to list a folder.
  ASSERT_TRUE(climbing.ok());
  EXPECT_EQ(climbing.value(), Json::array());
  EXPECT_EQ(h.finder.listed.size(), 1u);
}

// Paths the page may not hand to the finder: relative, an address, climbing, not UTF-8, with
// a NUL, empty, too long.
const std::string kBadPaths[] = {std::string("report.odt"), std::string("file:///etc/passwd"), std::string("/a/../b"),
                                 std::string("/a/./b"),     std::string("/a\xFF"),              std::string("/a\0b", 4),
                                 std::string(),             "/" + std::string(4096, 'a')};

TEST(OpenFile, OpensOnlyCleanAbsolutePaths) {
  FilesHarness h;
  // The search has to come first: a well-formed path is opened only if the latest search answered
  // it or it was typed for it. The fake's recent row supplies this one.
  ASSERT_TRUE(h.call("search_files", {{"query", "report"}}).ok());
  ASSERT_TRUE(h.call("open_file", {{"path", "/home/ann/report.odt"}}).ok());
  // None of these was answered by the search either, yet the error is kInvalidFilePath and not
  // kFileNotFound: the form of a path is judged before whether it is known.
  for (const std::string& bad : kBadPaths) {
    const Answer a = h.call("open_file", {{"path", bad}});
    ASSERT_FALSE(a.ok()) << bad;
    EXPECT_EQ(a.error(), services::kInvalidFilePath) << bad;
  }
  EXPECT_EQ(h.finder.opened, std::vector<std::string>{"/home/ann/report.odt"});
}

TEST(ShowInFolder, ShowsOnlyCleanAbsolutePathsAndSaysWhyNot) {
  FilesHarness h;
  ASSERT_TRUE(h.call("search_files", {{"query", "report"}}).ok());
  ASSERT_TRUE(h.call("show_in_folder", {{"path", "/home/ann/report.odt"}}).ok());
  for (const std::string& bad : kBadPaths) {
    const Answer a = h.call("show_in_folder", {{"path", bad}});
    ASSERT_FALSE(a.ok()) << bad;
    EXPECT_EQ(a.error(), services::kInvalidFilePath) << bad;
  }
  // Typing the path makes it one the page may name. The request then gets as far as the finder,
  // whose own error text must come back unchanged.
  ASSERT_TRUE(h.call("search_files", {{"query", "/gone"}}).ok());
  const Answer gone = h.call("show_in_folder", {{"path", "/gone"}});
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "no such file");
  // A number, a missing path and a list are each refused, and the list of shown paths below proves
  // that none reached the finder.
  for (const Json& wrong : {Json{{"path", 7}}, Json::object(), Json{{"path", Json::array({"/a"})}}})
    EXPECT_FALSE(h.call("show_in_folder", wrong).ok()) << wrong.dump();
  EXPECT_EQ(h.finder.shown, std::vector<std::string>{"/home/ann/report.odt"});
  EXPECT_TRUE(h.finder.opened.empty()) << "showing never opens the file";

  // The plain harness has no finder set. No search ran here either, so kNoFileFinder also shows
  // that the missing finder is reported ahead of an unknown path.
  fakes::ServicesHarness without;
  const Answer none = without.call("show_in_folder", {{"path", "/home/ann/report.odt"}});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), services::kNoFileFinder);
}

// Only what the latest search answered, or the path typed for it, is opened or shown: a page
// script naming any other file of the disk reaches nothing.
TEST(OpenFile, OnlyAPathTheLatestSearchAnsweredOrWasTypedFor) {
  FilesHarness h;
  // A second between calls: the launch budget is not what this test is about.
  TokenBucket::Clock::time_point now{};
  // The clock holds a reference to the local variable, so now must stay in scope for as long as h
  // takes calls.
  h.state.set_clock([&] { return now += std::chrono::seconds(1); });
  struct Step {
    const char* query;  // nullptr: no search before
    const char* path;
    // Expected of both commands; where it is false the error must be kFileNotFound.
    bool opened;
  };
  // The steps share one harness and their order matters: each search replaces what the one before
  // it allowed. "/etc/pa" is listed as "/etc/" and "pa", for which the fake answers "/etc/pax",
  // and the recent file allowed two steps earlier is then refused.
  const Step steps[] = {
      {nullptr, "/etc/passwd", false},                 // no search answered it
      {nullptr, "/proc/self/environ", false},
      {"report", "/home/ann/report.odt", true},        // a recent file's row
      {"report", "/etc/passwd", false},                // not among the answers
      {"/etc/pa", "/etc/pax", true},                   // a folder entry the completion listed
      {"/etc/pa", "/home/ann/report.odt", false},      // the older text's row, forgotten
      {"/etc/passwd", "/etc/passwd", true},            // the path as the person typed it
      {"~/notes.txt", "/home/ann/notes.txt", true},    // typed from the home folder
      {"   ", "/home/ann/notes.txt", false},           // a blank text forgets too
  };
  std::vector<std::string> want;
  for (const Step& step : steps) {
    if (step.query) {
      ASSERT_TRUE(h.call("search_files", {{"query", step.query}}).ok()) << step.query;
    }
    // Both commands run after the same search, so opening a path must not use up the right to show
    // it.
    for (const char* command : {"open_file", "show_in_folder"}) {
      const Answer a = h.call(command, {{"path", step.path}});
      EXPECT_EQ(a.ok(), step.opened) << command << " " << step.path << " after " << (step.query ? step.query : "none");
      if (!step.opened && !a.ok()) {
        EXPECT_EQ(a.error(), services::kFileNotFound) << command << " " << step.path;
      }
    }
    // Recorded once per accepted step in its absolute form, so "~/notes.txt" is expected as
    // "/home/ann/notes.txt". Both finder lists must match this one, order included.
    if (step.opened) want.push_back(step.path);
  }
  EXPECT_EQ(h.finder.opened, want);
  EXPECT_EQ(h.finder.shown, want);
}

}  // namespace
}  // namespace zb
