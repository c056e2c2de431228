#pragma once
// The per-user configuration directory; files are replaced atomically.
#include <cstddef>
#include <optional>
#include <string>

#include "result.hpp"

namespace zb {

/// The per-user configuration directory and the files in it.
class ConfigFiles {
 public:
  virtual ~ConfigFiles() = default;
  /// The program's configuration directory, or the reason it cannot be determined.
  virtual Result<std::string> config_dir() = 0;
  virtual Status create_dirs(const std::string& dir) = 0;
  /// The bytes of a regular file of at most `max_bytes`; nullopt for anything else (missing,
  /// unreadable, larger, a FIFO or a device), without ever waiting for a writer.
  virtual std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) = 0;
  /// Replaces the file's whole content; the old content survives any failure.
  virtual Status write_file_atomic(const std::string& path, const std::string& bytes) = 0;
  /// The program's data directory (what it learns as it is used); none unless a platform has one.
  virtual Result<std::string> data_dir() { return make_error("no data directory"); }
};

}  // namespace zb
