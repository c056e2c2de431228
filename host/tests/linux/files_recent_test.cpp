// Files for the search box against real files in a temporary folder: a recent-files list in
// the format GTK writes, a folder listed for a typed path, what is never opened, and a file
// shown in its folder by a stand-in file manager on the test's session bus or, without one,
// by a stand-in folder handler of a temporary XDG environment.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbus_standins.hpp"
#include "gtk_loop_support.hpp"
#include "linux/answers/files_recent.hpp"
#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"
#include "services/file_search.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::put;
using testing_support::slurp;
using testing_support::on_worker_beside_gtk_loop;
using testing_support::StandIns;
using testing_support::TempDir;
using testing_support::wait_for_file;

// GIO reads the XDG environment once, at its first use, so a showing through the folder
// handler runs in a fresh copy of this test program: when the variable below is set, the copy
// shows that path, prints the outcome and exits before any test starts.
constexpr const char* kShowChildVar = "ZB_TEST_SHOW_IN_FOLDER_CHILD";
[[maybe_unused]] const bool kShowChild = [] {
  const char* path = std::getenv(kShowChildVar);
  if (!path) return false;
  const Status st = make_linux_file_finder()->show_in_folder(path);
  std::printf("%s", st.ok() ? "ok" : ("error:" + st.error()).c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

// The same for opening a file.
constexpr const char* kOpenChildVar = "ZB_TEST_OPEN_FILE_CHILD";
[[maybe_unused]] const bool kOpenChild = [] {
  const char* path = std::getenv(kOpenChildVar);
  if (!path) return false;
  const Status st = make_linux_file_finder()->open(path);
  std::printf("%s", st.ok() ? "ok" : ("error:" + st.error()).c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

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
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  // As in the program: on a worker, GTK's loop answering the icon lookups.
  on_worker_beside_gtk_loop([&] {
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
  });
}

TEST(LinuxFileFinder, ListsAFolderByNameStartHiddenOnlyWhenAsked) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  // As in the program: on a worker, GTK's loop answering the icon lookups.
  on_worker_beside_gtk_loop([&] {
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
  });
}

TEST(LinuxFileFinder, NeverOpensProgramsOrLaunchers) {
  TempDir dir;
  put(dir / "run.sh", "#!/bin/sh\necho hi\n", true);
  put(dir / "app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
  // The extension read without regard to case, as the desktop reads it.
  put(dir / "evil.DESKTOP", "[Desktop Entry]\nType=Application\nExec=true\n");
  put(dir / "Evil.Desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
  // Handlers that run what the file holds, with no exec bit needed.
  put(dir / "script.sh", "#!/bin/sh\necho hi\n");
  put(dir / "tool.py", "#!/usr/bin/python3\nprint('hi')\n");
  put(dir / "app.jar", std::string("PK\x03\x04", 4) + std::string(26, '\0') + "META-INF/MANIFEST.MF");
  put(dir / "setup.exe", std::string("MZ\x90\0", 4) + std::string(60, '\0'));
  put(dir / "page.html", "<!doctype html><script>alert(1)</script>");
  const auto finder = make_linux_file_finder({"", dir.path().string()});
  for (const char* f : {"run.sh", "app.desktop", "evil.DESKTOP", "Evil.Desktop", "script.sh", "tool.py", "app.jar",
                        "setup.exe", "page.html"}) {
    const Status st = finder->open((dir / f).string());
    ASSERT_FALSE(st.ok()) << f;
    EXPECT_EQ(st.error(), services::kFileNotOpenable) << f;
  }
  const Status missing = finder->open((dir / "missing.txt").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), services::kInvalidFilePath);
}

// Documents, pictures, text, archives and folders get past the type check to the desktop's
// handler for their type, which the confined desktop lacks until one is given.
TEST(LinuxFileFinder, OpensDocumentsPicturesTextArchivesAndFolders) {
  TempDir dir;
  // The system's type database, and no application of the system's.
  std::filesystem::create_directories(dir / "types");
  std::filesystem::create_directory_symlink("/usr/share/mime", dir / "types" / "mime");
  put(dir / "docs" / "notes.txt", "numbers\n");
  put(dir / "docs" / "NOTES.TXT", "numbers\n");
  put(dir / "docs" / "photo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0'));
  put(dir / "docs" / "report.pdf", "%PDF-1.4\n%%EOF\n");
  put(dir / "docs" / "bundle.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  const auto open = [&](const std::string& path) {
    return testing_support::run_child(
        {std::filesystem::read_symlink("/proc/self/exe").string()},
        testing_support::confined_desktop_env(dir.path(), {{kOpenChildVar, path}, {"XDG_DATA_DIRS", (dir / "types").string()}}));
  };
  for (const char* f : {"notes.txt", "NOTES.TXT", "photo.png", "report.pdf", "bundle.zip", ""}) {
    const testing_support::ChildResult r = open((dir / "docs" / f).string());
    ASSERT_EQ(r.exit_code, 0) << f;
    EXPECT_EQ(r.out, "error:" + std::string(services::kNoFileHandler)) << (*f ? f : "the folder");
  }
  // With a handler for text, the text is handed to it.
  const std::string marker = (dir / "viewer-got").string();
  const std::string viewer = (dir / "bin" / "zb-viewer").string();
  put(viewer, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'\n", true);
  put(dir / "data" / "applications" / "zb-viewer.desktop",
      "[Desktop Entry]\nType=Application\nName=Stand-in viewer\nExec=" + viewer + " %f\nMimeType=text/plain;\n");
  put(dir / "config" / "mimeapps.list", "[Default Applications]\ntext/plain=zb-viewer.desktop\n");
  const testing_support::ChildResult r = open((dir / "docs" / "notes.txt").string());
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.out, "ok");
  ASSERT_TRUE(wait_for_file(marker));
  EXPECT_EQ(slurp(marker), (dir / "docs" / "notes.txt").string());
}

// Each file with its type's icon from the desktop's theme, as the applications' icons are
// drawn: the type the recent list recorded, the name's for a listed file, the folders' icon.
TEST(LinuxFileFinder, FilesCarryTheirTypesIcon) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  // As in the program: on a worker, GTK's loop answering the icon lookups.
  on_worker_beside_gtk_loop([&] {
    const auto icon_of = [](const char* type) {
      const GObjectPtr<GIcon> icon(g_content_type_get_icon(type));
      return icon_data_url_for_gicon(icon.get(), {}).value_or("");
    };
    const std::string text = icon_of("text/plain"), folder = icon_of("inode/directory"), image = icon_of("image/png");
    ASSERT_TRUE(text.starts_with("data:image/png;base64,")) << "the theme has a text icon";
    ASSERT_TRUE(folder.starts_with("data:image/png;base64,"));
    ASSERT_NE(text, folder);
    TempDir dir;
    put(dir / "notes.txt", "x");
    put(dir / "picture.png", "not read");
    std::filesystem::create_directories(dir / "photos");
    // Recorded as text whatever its name says.
    put(dir / "recent.xbel", "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/"
                             "standards/desktop-bookmarks\" xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                                 bookmark((dir / "picture.png").string(), "2026-01-02T10:00:00Z") + "</xbel>\n");
    const auto finder = make_linux_file_finder({(dir / "recent.xbel").string(), dir.path().string()});
    const auto recent = finder->recent("picture", 4);
    ASSERT_TRUE(recent.ok() && recent.value().size() == 1);
    EXPECT_EQ(recent.value()[0].icon, text);
    const auto listed = finder->list_folder(dir.path().string() + "/", "p", 4);
    ASSERT_TRUE(listed.ok() && listed.value().size() == 2);
    EXPECT_EQ(listed.value()[0].name, "photos");
    EXPECT_EQ(listed.value()[0].icon, folder);
    EXPECT_EQ(listed.value()[1].icon, image);
    EXPECT_EQ(finder->list_folder(dir.path().string() + "/", "n", 4).value().at(0).icon, text);
  });
}

TEST(LinuxFileFinder, ShowsAFileInItsFolderThroughTheFileManagersInterface) {
  TempDir dir;
  put(dir / "two words é.txt", "x");
  StandIns manager({"file-manager"});
  ASSERT_EQ(manager.next(), (nlohmann::json{{"ready", true}}));
  const auto finder = make_linux_file_finder({"", dir.path().string()});
  ASSERT_TRUE(finder->show_in_folder((dir / "two words é.txt").string()).ok());
  const nlohmann::json want = {{"call", "org.freedesktop.FileManager1.ShowItems"},
                               {"args", {{"file://" + dir.path().string() + "/two%20words%20%C3%A9.txt"}, ""}}};
  EXPECT_EQ(manager.next(), want);
  // A file that is gone is not shown, and the file manager is not asked.
  const Status gone = finder->show_in_folder((dir / "gone.txt").string());
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), services::kInvalidFilePath);
  EXPECT_TRUE(manager.next(std::chrono::milliseconds(300)).is_null()) << "nothing more asked";
}

// Without a file manager on the bus, the folder opens with the desktop's handler for folders,
// and only with it: without one, a clear error.
TEST(LinuxFileFinder, WithoutAFileManagerOpensTheFolderWithTheFoldersHandler) {
  TempDir dir;
  put(dir / "docs" / "report.odt", "x");
  const std::string marker = (dir / "handler-got").string();
  const std::string handler = (dir / "bin" / "zb-folders").string();
  put(handler, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'\n", true);
  const auto show = [&](const std::string& path, const std::string& mimeapps) {
    put(dir / "config" / "mimeapps.list", mimeapps);
    return testing_support::run_child({std::filesystem::read_symlink("/proc/self/exe").string()},
                                      testing_support::confined_desktop_env(dir.path(), {{kShowChildVar, path}}));
  };
  const testing_support::ChildResult none = show((dir / "docs" / "report.odt").string(), "[Default Applications]\n");
  ASSERT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.out, "error:" + std::string(services::kNoFileHandler));
  put(dir / "data" / "applications" / "zb-folders.desktop",
      "[Desktop Entry]\nType=Application\nName=Stand-in folders\nExec=" + handler + " %u\nMimeType=inode/directory;\n");
  const testing_support::ChildResult r =
      show((dir / "docs" / "report.odt").string(), "[Default Applications]\ninode/directory=zb-folders.desktop\n");
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.out, "ok");
  ASSERT_TRUE(wait_for_file(marker));
  // GIO hands a local folder to a "%u" handler as its path.
  EXPECT_EQ(slurp(marker), (dir / "docs").string());
}

}  // namespace
}  // namespace zb::linux_platform
