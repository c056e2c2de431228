// Files for the search box against real files in a temporary folder: a recent-files list in
// the format GTK writes, a folder listed for a typed path, and what is never opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/files_recent.hpp"
#include "services/file_search.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::put;
using testing_support::TempDir;

std::string bookmark(const std::string& path, const char* visited) {
  return "  <bookmark href=\"file://" + path + "\" added=\"" + visited + "\" modified=\"" + visited + "\" visited=\"" +
         visited + "\">\n    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
         "</metadata></info>\n  </bookmark>\n";
}

std::vector<std::string> names(const Result<std::vector<FoundFile>>& r) {
  std::vector<std::string> out;
  if (r)
    for (const FoundFile& f : r.value()) out.push_back(f.name + (f.directory ? "/" : ""));
  return out;
}

TEST(LinuxFileFinder, RecentFilesThatStillExistAndMatchMostRecentFirst) {
  TempDir dir;
  put(dir / "docs/Quarterly Report.odt", "x");
  put(dir / "docs/report-notes.txt", "x");
  put(dir / "docs/holiday.jpg", "x");
  const std::string gone = (dir / "docs/old report.txt").string();
  put(dir / "recently-used.xbel",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
      "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
      "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
          bookmark((dir / "docs/Quarterly%20Report.odt").string(), "2026-01-02T10:00:00Z") +
          bookmark((dir / "docs/report-notes.txt").string(), "2026-01-03T10:00:00Z") +
          bookmark((dir / "docs/holiday.jpg").string(), "2026-01-04T10:00:00Z") + bookmark(gone, "2026-01-05T10:00:00Z") +
          "</xbel>\n");
  const auto finder = make_linux_file_finder({(dir / "recently-used.xbel").string(), dir.path().string()});
  EXPECT_EQ(names(finder->recent("REPORT", 4)), (std::vector<std::string>{"report-notes.txt", "Quarterly Report.odt"}));
  EXPECT_EQ(names(finder->recent("report", 1)), (std::vector<std::string>{"report-notes.txt"}));
  EXPECT_TRUE(names(finder->recent("nothing", 4)).empty());
  // No list, or a broken one: no rows, no error.
  const auto none = make_linux_file_finder({(dir / "missing.xbel").string(), dir.path().string()});
  ASSERT_TRUE(none->recent("report", 4).ok());
  put(dir / "broken.xbel", "<xbel><bookmark");
  const auto broken = make_linux_file_finder({(dir / "broken.xbel").string(), dir.path().string()});
  EXPECT_TRUE(names(broken->recent("report", 4)).empty());
}

TEST(LinuxFileFinder, ListsAFolderByNameStartHiddenOnlyWhenAsked) {
  TempDir dir;
  for (const char* f : {"Documents/a", "Downloads/b", "dotfile", ".hidden", "desk.txt", "music.mp3"})
    put(dir / f, "x");
  const auto finder = make_linux_file_finder({"", dir.path().string()});
  const std::string folder = dir.path().string() + "/";
  EXPECT_EQ(names(finder->list_folder(folder, "d", 4)),
            (std::vector<std::string>{"Documents/", "Downloads/", "desk.txt", "dotfile"}));
  EXPECT_EQ(names(finder->list_folder(folder, "do", 2)), (std::vector<std::string>{"Documents/", "Downloads/"}));
  EXPECT_EQ(names(finder->list_folder(folder, ".", 4)), (std::vector<std::string>{".hidden"}));
  EXPECT_TRUE(names(finder->list_folder(folder + "nowhere/", "", 4)).empty());
  EXPECT_EQ(finder->home(), dir.path().string());
}

TEST(LinuxFileFinder, NeverOpensProgramsOrLaunchers) {
  TempDir dir;
  put(dir / "run.sh", "#!/bin/sh\necho hi\n", true);
  put(dir / "app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
  const auto finder = make_linux_file_finder({"", dir.path().string()});
  for (const char* f : {"run.sh", "app.desktop"}) {
    const Status st = finder->open((dir / f).string());
    ASSERT_FALSE(st.ok()) << f;
    EXPECT_EQ(st.error(), services::kFileNotOpenable) << f;
  }
  const Status missing = finder->open((dir / "missing.txt").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), services::kInvalidFilePath);
}

}  // namespace
}  // namespace zb::linux_platform
