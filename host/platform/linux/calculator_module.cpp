/*
 * Answers calculations through a shared library opened at run time. The first calculation walks
 * the given paths in order and keeps the evaluate function of the first library that exports it;
 * later ones reuse it. One lock covers both the search and the call, and the outcome code with its
 * text buffer becomes an answer, an empty result or an error.
 */
#include "linux/calculator_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "linux/calc_module_abi.hpp"
#include "services/calculation.hpp"

#ifndef ZB_CALC_MODULE_RELDIR
#define ZB_CALC_MODULE_RELDIR "lib/zibrel-toolbar/modules"
#endif

namespace zb::linux_platform {
namespace {

class ModuleCalculator final : public Calculator {
 public:
  explicit ModuleCalculator(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  Result<std::optional<std::string>> calculate(const std::string& text) override {
    // The library keeps one global calculator: one calculation at a time, in arrival order.
    std::lock_guard lock(mutex_);
    // A failed search is final: later calls get the unavailable error without looking at the disk
    // again.
    if (!tried_) load();
    if (!evaluate_) return make_error(std::string(services::kCalcUnavailable));
    // One byte more than the longest answer shown, so a longer one is told apart.
    char out[services::kMaxCalcAnswerBytes + 2] = {};
    const int outcome = evaluate_(text.c_str(), services::kCalcTimeLimitMs, services::kCalcPrecision, out, sizeof out);
    switch (outcome) {
      case kCalcAnswered: {
        std::string answer(out);
        // The buffer has room for one character over the limit plus the terminating null: were the
        // limit 100, an answer of 101 would fit whole and be refused here.
        if (answer.size() > services::kMaxCalcAnswerBytes) return make_error(std::string(services::kCalcTooLarge));
        return std::optional<std::string>(std::move(answer));
      }
      // Success without a value, so callers can tell text that is no calculation from a failed
      // one.
      case kCalcNotACalculation: return std::optional<std::string>{};
      case kCalcTimedOut: return make_error(std::string(services::kCalcTooLong));
      case kCalcTooLarge: return make_error(std::string(services::kCalcTooLarge));
      default: return make_error(std::string(services::kCalcUnavailable));
    }
  }

 private:
  void load() {
    tried_ = true;
    std::string why = "no calculation module found";
    // A path that does not exist leaves the reason as it was; otherwise the last failure is the
    // one reported.
    for (const std::string& path : paths_) {
      if (!std::filesystem::exists(path)) continue;
      // Never closed: the library's calculator and its definitions live until the program ends.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        why = dlerror();
        continue;
      }
      if (void* fn = dlsym(handle, kCalcModuleSymbol)) {
        evaluate_ = reinterpret_cast<CalcEvaluateFn>(fn);
        return;
      }
      why = path + ": no " + kCalcModuleSymbol;
    }
    std::fprintf(stderr, "zibrel-toolbar: calculations unavailable: %s\n", why.c_str());
  }

  std::vector<std::string> paths_;
  std::mutex mutex_;
  bool tried_ = false;
  CalcEvaluateFn evaluate_ = nullptr;
};

}  // namespace

std::unique_ptr<Calculator> make_module_calculator(std::vector<std::string> module_paths) {
  return std::make_unique<ModuleCalculator>(std::move(module_paths));
}

// For a program in /usr/bin and the default directory: /usr/bin first, then
// /usr/lib/zibrel-toolbar/modules. If the link cannot be read the list is empty.
std::vector<std::string> default_calc_module_paths() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path dir = exe.parent_path();
  return {(dir / kCalcModuleFile).string(),
          (dir.parent_path() / ZB_CALC_MODULE_RELDIR / kCalcModuleFile).string()};
}

}  // namespace zb::linux_platform
