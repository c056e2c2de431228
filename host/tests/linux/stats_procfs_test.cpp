// Statistics from /proc: the parsing on a prepared folder, and the command on the real system.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/system/stats_procfs.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::put;
using testing_support::TempDir;

// The prepared folder stands in for /proc, with figures chosen so that a wrong field or unit
// changes a result.
TEST(ProcfsStats, ReadsTheFiguresTheWayTheKernelWritesThem) {
  TempDir proc;
  // user nice system idle iowait irq softirq steal guest guest_nice
  put(proc / "stat", "cpu  100 5 50 800 40 3 2 0 7 1\ncpu0 50 2 25 400 20 1 1 0 3 0\nintr 1 2 3\n");
  // MemFree and MemAvailable differ, so reading the wrong one as the available memory fails the
  // test.
  put(proc / "meminfo",
      "MemTotal:       16318480 kB\nMemFree:         1000000 kB\nMemAvailable:    9000000 kB\nBuffers: 1 kB\n");
  for (const char* entry : {"1", "42", "31337"}) std::filesystem::create_directories(proc / entry);
  // None of these is a process. "12a" begins with digits, so counting by a numeric prefix would
  // give 4 instead of 3.
  for (const char* entry : {"self", "sys", "12a", "acpi"}) std::filesystem::create_directories(proc / entry);

  const auto stats = make_procfs_stats_source(proc.path().string());
  const std::optional<CpuTimes> cpu = stats->cpu_times();
  ASSERT_TRUE(cpu);
  // 800 idle + 40 iowait = 840.
  EXPECT_EQ(cpu->idle, 840u) << "idle and iowait";
  // 100 + 5 + 50 + 800 + 40 + 3 + 2 + 0 = 1000; adding the guest fields 7 and 1 would count that
  // time twice and give 1008.
  EXPECT_EQ(cpu->total, 1000u) << "guest times are inside user and nice already";
  const std::optional<MemoryFigures> mem = stats->memory();
  ASSERT_TRUE(mem);
  EXPECT_EQ(mem->total_bytes, 16318480ULL * 1024);
  EXPECT_EQ(mem->available_bytes, 9000000ULL * 1024);
  EXPECT_EQ(stats->process_count(), 3u);
}

TEST(ProcfsStats, MissingOrMalformedFilesGiveNoFigures) {
  TempDir proc;
  // The folder is still empty here: making the source succeeds without the files, and each figure
  // is missing only when asked for.
  const auto stats = make_procfs_stats_source(proc.path().string());
  EXPECT_FALSE(stats->cpu_times());
  EXPECT_FALSE(stats->memory());
  EXPECT_EQ(stats->process_count(), 0u);

  // The label is right but the third field is no number, so the whole line is refused rather than
  // read in part.
  put(proc / "stat", "cpu  1 2 x\n");
  put(proc / "meminfo", "MemTotal: 100 kB\n");
  EXPECT_FALSE(stats->cpu_times());
  EXPECT_FALSE(stats->memory()) << "no MemAvailable";
}

TEST(SystemStatsOnThisMachine, RecordOfTheRealSystem) {
  const auto source = make_procfs_stats_source();
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state(nullptr);
  Services services;
  // The services only borrow the source, which is declared first and so outlives the dispatcher
  // that uses it.
  services.stats = source.get();
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);

  // Both rounds share one source and one dispatcher, so the second shows that figures left from
  // the first do not replace a new sample.
  for (int round = 0; round < 2; ++round) {
    std::optional<Answer> answer;
    dispatcher.dispatch("get_system_stats", nullptr, "main", [&](Answer a) { answer = std::move(a); });
    // The clock starts after dispatch, so the pause has to happen in the queued task and not in
    // the dispatching call.
    const auto start = std::chrono::steady_clock::now();
    tasks.run_all();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(answer && answer->ok());
    const Json& r = answer->value();

    std::vector<std::string> keys;
    for (const auto& item : r.items()) keys.push_back(item.key());
    // The comparison is ordered and the order is not alphabetical, so the answer must keep its
    // fields as they were put in.
    EXPECT_EQ(keys, (std::vector<std::string>{"cpuUsage", "ramUsed", "ramTotal", "processes"}));
    ASSERT_TRUE(r["cpuUsage"].is_number()) << r.dump();
    EXPECT_GE(r["cpuUsage"].get<double>(), 0.0);
    EXPECT_LE(r["cpuUsage"].get<double>(), 100.0);
    ASSERT_TRUE(r["ramTotal"].is_number_unsigned() && r["ramUsed"].is_number_unsigned()) << r.dump();
    // 64 << 20 is 67108864. A 16 GiB machine reported in kB would give 16777216 and fail.
    EXPECT_GT(r["ramTotal"].get<std::uint64_t>(), 64ULL << 20) << "bytes, not kB";
    EXPECT_LE(r["ramUsed"].get<std::uint64_t>(), r["ramTotal"].get<std::uint64_t>());
    EXPECT_GT(r["processes"].get<std::uint64_t>(), 0u);
    // Not a speed check: the load must be sampled over a real pause of its own.
    EXPECT_GE(took, std::chrono::milliseconds(350));
  }
}

}  // namespace
}  // namespace zb::linux_platform
