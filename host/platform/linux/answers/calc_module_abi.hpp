#pragma once
// The one function the calculation module exports, loaded by name at the first calculation so
// the calculation library and its definitions cost nothing until a calculation is typed.
#include <cstddef>

namespace zb::linux_platform {

inline constexpr const char* kCalcModuleSymbol = "zb_calc_evaluate";
inline constexpr const char* kCalcModuleFile = "zibrel-calc.so";

/// What `zb_calc_evaluate` returns; `out` holds the answer (NUL-terminated) only for kAnswered.
enum CalcOutcome : int {
  kCalcAnswered = 0,
  kCalcNotACalculation = 1,
  kCalcTimedOut = 2,
  kCalcTooLarge = 3,
  kCalcFailed = 4,
};

/// Evaluates `text` (UTF-8) within `time_limit_ms`, approximate answers rounded to `precision`
/// significant digits; an answer that does not fit `out_size` bytes is kCalcTooLarge. Not
/// reentrant: the caller runs one at a time.
using CalcEvaluateFn = int (*)(const char* text, unsigned time_limit_ms, int precision, char* out,
                               std::size_t out_size);

}  // namespace zb::linux_platform
