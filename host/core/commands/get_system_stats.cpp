// "get_system_stats": processor load over a 350 ms pause, memory in bytes, process count.
#include "bridge/command.hpp"
#include "services/stats.hpp"
#include "services/unavailable.hpp"

namespace zb::commands {
namespace {

Answer body(const Args&, CommandContext& ctx) {
  if (!ctx.services.stats) return make_error(std::string(services::kNoStats));
  StatsSource& system = *ctx.services.stats;

  // The process count is taken before the pause and not refreshed after it.
  const std::uint64_t processes = system.process_count();
  const std::optional<CpuTimes> before = system.cpu_times();
  system.pause(services::kCpuSamplePauseMs);
  const std::optional<CpuTimes> after = system.cpu_times();
  const std::optional<MemoryFigures> memory = system.memory();

  return services::stats_record(services::cpu_usage_percent(before, after), memory, processes);
}
}  // namespace
// Serial: the pause must not hold the user-interface thread; calls keep their order.
extern const CommandDef get_system_stats{"get_system_stats", {}, Mode::Serial, body};
}  // namespace zb::commands
