#pragma once
// Files by name from the desktop's file index (Tracker 3's file miner), asked over its SPARQL
// interface on the session bus. Only an index that already runs is asked: it is never started,
// and the program indexes nothing itself.
#include <chrono>
#include <memory>
#include <string>

#include "ports/found_files.hpp"

namespace zb::linux_platform {

struct FileIndexOptions {
  /// The well-known name the desktop's file miner owns on the session bus.
  std::string bus_name = "org.freedesktop.Tracker3.Miner.Files";
  /// How long a search waits for the index before the other rows go on without it.
  std::chrono::milliseconds wait{150};
  /// How long an unanswered question may run before the next search gives it up.
  std::chrono::milliseconds give_up{3000};
};

/// Connects at the first search, not before; asks from a thread of its own.
std::unique_ptr<FileIndex> make_tracker_file_index(FileIndexOptions options = {});

}  // namespace zb::linux_platform
