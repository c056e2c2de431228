#include "linux/answers/calculator_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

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
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::chrono::steady_clock::time_point> started;
  bool done = false;
  int outcome = kCalcFailed;
  // One byte more than the longest answer shown, so a longer one is told apart.
  char out[services::kMaxCalcAnswerBytes + 2] = {};
};

void run(const std::shared_ptr<Module>& module, const std::shared_ptr<Job>& job) {
  std::lock_guard busy(module->busy);
  {
    std::lock_guard lock(job->mutex);
    job->started = std::chrono::steady_clock::now();
  }
  job->changed.notify_all();
  const int outcome = module->evaluate(job->text.c_str(), services::kCalcTimeLimitMs, services::kCalcPrecision,
                                       job->out, sizeof job->out);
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

  Result<std::optional<std::string>> calculate(const std::string& text) override {
    // Opened on the asking thread, which lives on: the libraries the module brings keep
    // per-thread state from their start, lost with a thread that ends. No lock is held for it
    // but the once-flag's: the library is not in use before it is open.
    std::call_once(module_->opened, [&] { module_->load(); });
    if (!module_->evaluate) return make_error(std::string(services::kCalcUnavailable));
    auto job = std::make_shared<Job>();
    job->text = text;
    // The library stops a calculation at its abort flag only between steps of the work in hand,
    // which may be a long multiplication: the answer is awaited for the limit at most, counted
    // from when the library takes the text (a calculation still running before it is not this
    // one's time), and a calculation past it is refused while the library finishes abandoning
    // it on its own thread.
    std::thread(run, module_, job).detach();
    std::unique_lock lock(job->mutex);
    job->changed.wait(lock, [&] { return job->started.has_value(); });
    const auto limit = *job->started + std::chrono::milliseconds(services::kCalcTimeLimitMs);
    if (!job->changed.wait_until(lock, limit, [&] { return job->done; }))
      return make_error(std::string(services::kCalcTooLong));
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
