#pragma once
// The `SystemStats` record: processor load over one sampling pause, memory in bytes, processes.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

#include "ports/services.hpp"

namespace zb::services {

/// The pause between the two processor samples of one call.
inline constexpr unsigned kCpuSamplePauseMs = 350;

/// Percent of processor time that was not idle between two samples, within 0 to 100; 0 when a
/// sample is missing, NaN when no processor time passed between them.
float cpu_usage_percent(const std::optional<CpuTimes>& before, const std::optional<CpuTimes>& after);

/// {"cpuUsage", "ramUsed", "ramTotal", "processes"} in this order: the load as the shortest text
/// that reads back as the same float (null when not finite), memory in bytes (0 and 0 when the
/// figures are missing; used = total - available, never below 0).
nlohmann::ordered_json stats_record(float cpu_usage, const std::optional<MemoryFigures>& memory,
                                    std::uint64_t processes);

}  // namespace zb::services
