#pragma once
// Files the search box finds: the desktop's recently used files, files by name from the
// desktop's file index where one runs, and a folder's entries for a typed path. Nothing is
// indexed by the program itself.
#include <cstddef>
#include <string>
#include <vector>

#include "result.hpp"

namespace zb {

struct FoundFile {
  std::string path;  // absolute, UTF-8 as the file system gives it
  std::string name;  // the last component, as shown
  bool directory = false;
  std::string icon;  // its type's icon as a 32-pixel PNG data URL, or empty
};

class FileFinder {
 public:
  virtual ~FileFinder() = default;
  /// At most `limit` recently used local files that still exist and whose name contains
  /// `query` (not empty), most recent first.
  virtual Result<std::vector<FoundFile>> recent(const std::string& query, std::size_t limit) = 0;
  /// At most `limit` entries of folder `dir` (absolute) whose name starts with `prefix`,
  /// reading at most a bounded number of entries; hidden ones only when `prefix` starts with ".".
  virtual Result<std::vector<FoundFile>> list_folder(const std::string& dir, const std::string& prefix,
                                                     std::size_t limit) = 0;
  /// The person's home folder, for "~/"; empty when unknown.
  virtual std::string home() = 0;
  /// Opens an existing file or folder (absolute path) with the desktop's default application
  /// for its type, and nothing else; only documents, pictures, sounds, films, text and archives
  /// open: programs, launchers, scripts (executable or not) and packages are refused.
  virtual Status open(const std::string& path) = 0;
  /// Shows an existing file or folder (absolute path) in its folder: selected by the desktop's
  /// file manager where one offers that, else its folder opened with the desktop's handler.
  virtual Status show_in_folder(const std::string& path) = 0;
};

/// The desktop's own file index, asked and never started.
class FileIndex {
 public:
  virtual ~FileIndex() = default;
  /// At most `limit` local files that still exist and whose name contains every one of `words`
  /// (not empty) without regard to case. None when no index runs, when it fails, or when it has
  /// not answered within its time bound: the other rows never wait for it longer than that.
  virtual std::vector<FoundFile> find(const std::vector<std::string>& words, std::size_t limit) = 0;
};

}  // namespace zb
