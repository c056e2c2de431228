#pragma once
// Files for the search box: GTK's list of recently used files (the desktop's
// recently-used.xbel, read with GLib's bookmark-file reader so no GTK object is touched off the
// user-interface thread), a folder's entries for a typed path, and opening with the
// desktop's default application for the file's type.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ports/found_files.hpp"

namespace zb::linux_platform {

struct FileFinderOptions {
  std::string recent_file;  // the recent-files list; empty: $XDG_DATA_HOME/recently-used.xbel
  std::string home;         // empty: $HOME
};

std::unique_ptr<FileFinder> make_linux_file_finder(FileFinderOptions options = {});

/// The icons of file types, by the icon theme's rules: the type's own icon, then its generic
/// one. Each type is rendered once for the object's life; safe from any thread.
class FileTypeIcons {
 public:
  /// For a file of type `known_type`, or when empty of the type its name suggests (nothing is
  /// read from the file); a PNG data URL, or empty.
  std::string icon_for(const FoundFile& f, const std::string& known_type);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> icons_;  // content type → PNG data URL, or empty
};

}  // namespace zb::linux_platform
