// The statistics record: processor load over one pause, memory in bytes, key order, number form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/services_harness.hpp"
#include "services/stats.hpp"

namespace zb {
namespace {

// Checks the processor load worked out from two time samples, the JSON record built around it, and
// the "get_system_stats" command that joins the two. For the command, a fake source records each
// call, so the order of the reads and the pause between the samples can be compared. Missing
// samples or memory figures become zeros instead of errors, while a load that isn't finite becomes
// null.
struct LoadCase {
  const char* label;
  // Idle time comes first, then total time. Both are running counters, so only their differences
  // matter.
  std::optional<CpuTimes> before, after;
  float expected;  // NaN: not finite
};

class CpuUsage : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CpuUsage, BusyShareOfTheTimeBetweenSamples) {
  const LoadCase& c = GetParam();
  const float got = services::cpu_usage_percent(c.before, c.after);
  // NaN compares unequal even to itself, so it needs a check of its own.
  if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(got)) << got;
  else
    EXPECT_FLOAT_EQ(got, c.expected);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// In "quarter_idle", idle grows by 25 and total by 100, which leaves 75 percent busy. When idle
// steps back by 100, the plain formula would give 200, but the answer stays at 100. Two equal
// samples give NaN, a missing one gives 0.
INSTANTIATE_TEST_SUITE_P(
    Services, CpuUsage,
    ::testing::Values(
        LoadCase{"quarter_idle", CpuTimes{1000, 4000}, CpuTimes{1025, 4100}, 75.0F},
        LoadCase{"fraction_kept", CpuTimes{0, 0}, CpuTimes{185, 200}, 7.5F},
        LoadCase{"all_idle", CpuTimes{10, 10}, CpuTimes{60, 60}, 0.0F},
        LoadCase{"all_busy", CpuTimes{10, 10}, CpuTimes{10, 60}, 100.0F},
        LoadCase{"idle_counter_stepping_back", CpuTimes{500, 1000}, CpuTimes{400, 1100}, 100.0F},
        LoadCase{"no_time_passed", CpuTimes{5, 9}, CpuTimes{5, 9}, kNaN},
        LoadCase{"first_sample_missing", std::nullopt, CpuTimes{5, 9}, 0.0F},
        LoadCase{"second_sample_missing", CpuTimes{5, 9}, std::nullopt, 0.0F}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(StatsRecord, KeysInOrderAndNumbersInTheirForms) {
  const std::uint64_t sixteen_gib = 16ULL << 30;
  // The second figure is the available memory: used is total minus available, here exactly
  // 5000000000. Comparing the dumped text fixes the key order as well.
  const Json r = services::stats_record(7.5F, MemoryFigures{sixteen_gib, sixteen_gib - 5'000'000'000ULL}, 312);
  EXPECT_EQ(r.dump(), R"({"cpuUsage":7.5,"ramUsed":5000000000,"ramTotal":17179869184,"processes":312})");
}

TEST(StatsRecord, LoadIsTheFloatsShortestTextNotTheDoubles) {
  // 100/3 as a float is 33.33333206...; its shortest float text is 33.333332.
  EXPECT_EQ(services::stats_record(100.0F / 3.0F, std::nullopt, 0)["cpuUsage"].dump(), "33.333332");
  // Widened to a double first, this would print as 0.10000000149011612.
  EXPECT_EQ(services::stats_record(0.1F, std::nullopt, 0)["cpuUsage"].dump(), "0.1");
}

TEST(StatsRecord, NonFiniteLoadIsNullAndMissingMemoryIsZero) {
  EXPECT_EQ(services::stats_record(kNaN, std::nullopt, 3).dump(),
            R"({"cpuUsage":null,"ramUsed":0,"ramTotal":0,"processes":3})");
  EXPECT_EQ(services::stats_record(std::numeric_limits<float>::infinity(), std::nullopt, 0)["cpuUsage"], nullptr);
}

TEST(StatsRecord, UsedNeverExceedsTotal) {
  // More available than total: a plain unsigned 1000 - 4000 would wrap round to a huge number, so
  // used must stop at 0.
  const Json r = services::stats_record(1.0F, MemoryFigures{1000, 4000}, 1);
  EXPECT_EQ(r["ramUsed"], 0);
  EXPECT_EQ(r["ramTotal"], 1000);
}

TEST(GetSystemStatsCommand, SamplesAroundOnePauseThenReadsMemory) {
  fakes::ServicesHarness h;
  // Idle grows by 90 of 400, so 310 / 400 gives the expected 77.5.
  h.stats.samples = {CpuTimes{1000, 4000}, CpuTimes{1090, 4400}};
  h.stats.mem = MemoryFigures{8ULL << 30, 6ULL << 30};
  h.stats.processes = 241;
  const Answer a = h.call("get_system_stats", nullptr);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value().dump(), R"({"cpuUsage":77.5,"ramUsed":2147483648,"ramTotal":8589934592,"processes":241})");
  // The process count is read before the first sample and memory after the second, so neither read
  // falls inside the measured interval.
  EXPECT_EQ(h.stats.calls, (std::vector<std::string>{"process_count", "cpu_times", "pause 350", "cpu_times", "memory"}));
}

TEST(GetSystemStatsCommand, NeverFailsOnMissingFigures) {
  fakes::ServicesHarness h;  // no samples, no memory
  const Answer a = h.call("get_system_stats");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value().dump(), R"({"cpuUsage":0.0,"ramUsed":0,"ramTotal":0,"processes":0})");
}

}  // namespace
}  // namespace zb
