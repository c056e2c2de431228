/*
 * Answers questions about processor time, memory and processes from the text files and directory
 * names under one root directory. Each query opens its source afresh and keeps nothing between
 * calls. A source that cannot be opened gives nullopt for the figures and 0 for the count.
 */
#include "linux/system/stats_procfs.hpp"

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace zb::linux_platform {
namespace {

struct DirClose {
  void operator()(DIR* d) const { closedir(d); }
};

class ProcfsStats : public StatsSource {
 public:
  explicit ProcfsStats(std::string root) : root_(std::move(root)) {}

  std::optional<CpuTimes> cpu_times() override {
    std::ifstream in(root_ + "/stat");
    std::string label;
    if (!(in >> label) || label != "cpu") return std::nullopt;
    // user nice system idle iowait irq softirq steal; guest times are already inside user
    // and nice, so they are not added again.
    std::uint64_t v[8] = {};
    // A line with fewer than eight numbers gives no reading rather than a partial total.
    for (std::uint64_t& x : v)
      if (!(in >> x)) return std::nullopt;
    std::uint64_t total = 0;
    for (std::uint64_t x : v) total += x;
    // The numbers 10 0 5 80 5 0 0 0 give idle 85 (80 + 5) out of a total of 100.
    return CpuTimes{v[3] + v[4], total};
  }

  std::optional<MemoryFigures> memory() override {
    std::ifstream in(root_ + "/meminfo");
    std::optional<std::uint64_t> total, available;
    std::string line;
    while (std::getline(in, line) && !(total && available)) {
      std::istringstream fields(line);
      std::string key;
      std::uint64_t kib = 0;
      if (!(fields >> key >> kib)) continue;
      if (key == "MemTotal:") total = kib * 1024;
      else if (key == "MemAvailable:") available = kib * 1024;
    }
    if (!total || !available) return std::nullopt;
    return MemoryFigures{*total, *available};
  }

  std::uint64_t process_count() override {
    // unique_ptr skips its deleter on null, so a failed opendir does not reach closedir.
    const std::unique_ptr<DIR, DirClose> dir(opendir(root_.c_str()));
    if (!dir) return 0;
    std::uint64_t count = 0;
    while (const dirent* e = readdir(dir.get())) {
      const std::string_view name = e->d_name;
      // Each process has a directory named by its number: "1234" counts, "self" does not.
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) ++count;
    }
    return count;
  }

  void pause(unsigned milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

 private:
  std::string root_;
};

}  // namespace

std::unique_ptr<StatsSource> make_procfs_stats_source(std::string proc_root) {
  return std::make_unique<ProcfsStats>(std::move(proc_root));
}

}  // namespace zb::linux_platform
