/*
 * Computes processor use from two readings of running counters and builds the statistics record
 * for the page. A missing reading gives 0, while two readings with equal totals give NaN, which
 * the record carries as null.
 */
#include "services/stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/text.hpp"

namespace zb::services {

float cpu_usage_percent(const std::optional<CpuTimes>& before, const std::optional<CpuTimes>& after) {
  if (!before || !after) return 0.0F;
  // Signed differences: some kernels let the iowait counter step back between two readings.
  const double total = static_cast<double>(after->total) - static_cast<double>(before->total);
  const double idle = static_cast<double>(after->idle) - static_cast<double>(before->idle);
  if (total == 0.0) return std::numeric_limits<float>::quiet_NaN();
  // With a total difference of 200 and an idle one of 150, this gives 25. A counter that steps
  // back can push it outside 0 to 100, hence the clamp.
  const double busy = 100.0 * (1.0 - idle / total);
  return static_cast<float>(std::clamp(busy, 0.0, 100.0));
}

nlohmann::ordered_json stats_record(float cpu_usage, const std::optional<MemoryFigures>& memory,
                                    std::uint64_t processes) {
  std::uint64_t total = 0;
  std::uint64_t used = 0;
  if (memory) {
    total = memory->total_bytes;
    // The minimum keeps the unsigned subtraction from wrapping when more memory is reported
    // available than exists.
    used = total - std::min(memory->available_bytes, total);
  }
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  if (std::isfinite(cpu_usage))
    record["cpuUsage"] = text::float_as_shortest_double(cpu_usage);
  else
    record["cpuUsage"] = nullptr;
  record["ramUsed"] = used;
  record["ramTotal"] = total;
  record["processes"] = processes;
  return record;
}

}  // namespace zb::services
