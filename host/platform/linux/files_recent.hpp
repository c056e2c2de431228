#pragma once
// Files for the search box: GTK's list of recently used files (the desktop's
// recently-used.xbel, read with GLib's bookmark-file reader so no GTK object is touched off the
// user-interface thread), a folder's entries for a typed path, and opening with the
// desktop's default application for the file's type.
#include <memory>
#include <string>

#include "ports/found_files.hpp"

namespace zb::linux_platform {

struct FileFinderOptions {
  std::string recent_file;  // the recent-files list; empty: $XDG_DATA_HOME/recently-used.xbel
  std::string home;         // empty: $HOME
};

std::unique_ptr<FileFinder> make_linux_file_finder(FileFinderOptions options = {});

}  // namespace zb::linux_platform
