#include "linux/answers/calculator_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "linux/answers/calc_module_abi.hpp"
#include "services/calculation.hpp"

#ifndef ZB_CALC_MODULE_RELDIR
#define ZB_CALC_MODULE_RELDIR "lib/zibrel-toolbar/modules"
#endif

namespace zb::linux_platform {
namespace {

// The module, opened at the first calculation. Shared with the calculations' threads, which may
// outlive the calculator that started them.
struct Module {
  explicit Module(std::vector<std::string> p) : paths(std::move(p)) {}

  void load() {
    std::string why = "no calculation module found";
    for (const std::string& path : paths) {
      if (!std::filesystem::exists(path)) continue;
      // Never closed: the library's calculator and its definitions live until the program ends.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        why = dlerror();
        continue;
      }
      if (void* fn = dlsym(handle, kCalcModuleSymbol)) {
        evaluate = reinterpret_cast<CalcEvaluateFn>(fn);
        // The library reads its definitions at its first calculation: done here, so that no
        // calculation's limit pays for it.
        char out[8];
        evaluate("1+1", services::kCalcTimeLimitMs, services::kCalcPrecision, out, sizeof out);
        return;
      }
      why = path + ": no " + kCalcModuleSymbol;
    }
    std::fprintf(stderr, "zibrel-toolbar: calculations unavailable: %s\n", why.c_str());
  }

  const std::vector<std::string> paths;
  std::once_flag opened;
  CalcEvaluateFn evaluate = nullptr;
  // The library keeps one global calculator: one calculation at a time, in arrival order.
  std::mutex busy;
};

// One calculation, handed between the thread that asked and the thread that runs it.
struct Job {
  std::string text;
  std::chrono::steady_clock::time_point limit;  // when the answer is of no more use
  std::mutex mutex;
  std::condition_variable changed;
  bool abandoned = false;  // the asking thread gave up before the library took the text
  bool done = false;
  int outcome = kCalcFailed;
  // One byte more than the longest answer shown, so a longer one is told apart.
  char out[services::kMaxCalcAnswerBytes + 2] = {};
};

void run(const std::shared_ptr<Module>& module, const std::shared_ptr<Job>& job) {
  std::lock_guard busy(module->busy);
  unsigned left_ms = 0;
  {
    std::lock_guard lock(job->mutex);
    // Given up while an earlier calculation held the library: never calculated at all.
    if (job->abandoned) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job->limit - std::chrono::steady_clock::now());
    left_ms = static_cast<unsigned>(std::max<std::chrono::milliseconds::rep>(1, left.count()));
  }
  const int outcome = module->evaluate(job->text.c_str(), left_ms, services::kCalcPrecision, job->out, sizeof job->out);
  {
    std::lock_guard lock(job->mutex);
    job->done = true;
    job->outcome = outcome;
  }
  job->changed.notify_all();
}

class ModuleCalculator final : public Calculator {
 public:
  explicit ModuleCalculator(std::vector<std::string> paths) : module_(std::make_shared<Module>(std::move(paths))) {}

  Result<std::optional<std::string>> calculate(const std::string& text,
                                               std::chrono::steady_clock::time_point asked) override {
    // Opened on the asking thread, which lives on: the libraries the module brings keep
    // per-thread state from their start, lost with a thread that ends. No lock is held for it
    // but the once-flag's: the library is not in use before it is open.
    bool opened_now = false;
    std::call_once(module_->opened, [&] {
      module_->load();
      opened_now = true;
    });
    if (!module_->evaluate) return make_error(std::string(services::kCalcUnavailable));
    // The library's one reading of its definitions is no calculation's time.
    if (opened_now) asked = std::max(asked, std::chrono::steady_clock::now());
    auto job = std::make_shared<Job>();
    job->text = text;
    job->limit = asked + std::chrono::milliseconds(services::kCalcTimeLimitMs);
    // The library stops a calculation at its abort flag only between steps of the work in hand,
    // which may be a long multiplication: the answer is awaited until the limit, counted from
    // when the person asked (time spent behind an earlier calculation the library still holds
    // is part of it), and a calculation past it is refused while the library finishes
    // abandoning it on its own thread, or never starts it.
    std::thread(run, module_, job).detach();
    std::unique_lock lock(job->mutex);
    if (!job->changed.wait_until(lock, job->limit, [&] { return job->done; })) {
      job->abandoned = true;
      return make_error(std::string(services::kCalcTooLong));
    }
    switch (job->outcome) {
      case kCalcAnswered: {
        std::string answer(job->out);
        if (answer.size() > services::kMaxCalcAnswerBytes) return make_error(std::string(services::kCalcTooLarge));
        return std::optional<std::string>(std::move(answer));
      }
      case kCalcNotACalculation: return std::optional<std::string>{};
      case kCalcTimedOut: return make_error(std::string(services::kCalcTooLong));
      case kCalcTooLarge: return make_error(std::string(services::kCalcTooLarge));
      default: return make_error(std::string(services::kCalcUnavailable));
    }
  }

 private:
  std::shared_ptr<Module> module_;
};

}  // namespace

std::unique_ptr<Calculator> make_module_calculator(std::vector<std::string> module_paths) {
  return std::make_unique<ModuleCalculator>(std::move(module_paths));
}

std::vector<std::string> default_calc_module_paths() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path dir = exe.parent_path();
  return {(dir / kCalcModuleFile).string(),
          (dir.parent_path() / ZB_CALC_MODULE_RELDIR / kCalcModuleFile).string()};
}

}  // namespace zb::linux_platform
