#pragma once
// System figures from /proc: processor times, memory, processes.
#include <memory>
#include <string>

#include "ports/services.hpp"

namespace zb::linux_platform {

/// Reads /proc/stat (idle and iowait count as idle), /proc/meminfo (MemTotal, MemAvailable,
/// in bytes) and counts the numeric entries of /proc; the pause really sleeps.
std::unique_ptr<StatsSource> make_procfs_stats_source(std::string proc_root = "/proc");

}  // namespace zb::linux_platform
