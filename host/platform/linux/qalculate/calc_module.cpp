// The calculation module: libqalculate behind the one C function of calc_module_abi.hpp. A
// separate shared object so the program opens it (and the library, its definitions and the
// number libraries it brings) only at the first calculation.
#include <libqalculate/qalculate.h>

#include <cstring>
#include <string>

#include "linux/calc_module_abi.hpp"

namespace {

using zb::linux_platform::CalcOutcome;

// The library works on one global calculator, made on first use and kept until the program
// ends (its destructor would race the calculation thread the library may still hold at exit).
Calculator& calculator() {
  static Calculator* const instance = [] {
    // The person's language is the page's business; the library reads and prints numbers the
    // same way everywhere ("." decimals, English unit and function names), so the answers are
    // what the tests and the clipboard expect whatever the session's locale.
    auto* calc = new Calculator(true);
    calc->loadGlobalDefinitions();
    // Exchange rates would need a download (or go stale in the shipped file): currencies are
    // left out, so "10 USD in EUR" is no calculation rather than a wrong one.
    for (Unit* unit : calc->units)
      if (unit->isCurrency()) unit->setActive(false);
    return calc;
  }();
  return *instance;
}

EvaluationOptions evaluation_options() {
  EvaluationOptions eo;
  eo.approximation = APPROXIMATION_TRY_EXACT;
  eo.structuring = STRUCTURING_SIMPLIFY;
  eo.parse_options.base = 10;
  // A word the library does not know makes the text no calculation, rather than a symbol
  // kept in an "answer" ("iphone 15*2" → "30 × iphone").
  eo.parse_options.unknowns_enabled = false;
  eo.parse_options.limit_implicit_multiplication = true;
  eo.parse_options.read_precision = DONT_READ_PRECISION;
  return eo;
}

PrintOptions print_options() {
  PrintOptions po;
  po.number_fraction_format = FRACTION_DECIMAL;
  po.interval_display = INTERVAL_DISPLAY_SIGNIFICANT_DIGITS;
  po.use_unicode_signs = false;
  po.abbreviate_names = true;
  po.spacious = true;
  po.lower_case_e = true;
  po.indicate_infinite_series = false;
  po.show_ending_zeroes = false;
  po.restrict_to_parent_precision = true;
  return po;
}

bool had_error(Calculator& calc) {
  bool error = false;
  for (CalculatorMessage* m = calc.message(); m; m = calc.nextMessage())
    if (m->type() == MESSAGE_ERROR) error = true;
  return error;
}

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int zb_calc_evaluate(const char* text, unsigned time_limit_ms,
                                                                       int precision, char* out,
                                                                       std::size_t out_size) {
  if (!text || !out || out_size == 0) return zb::linux_platform::kCalcFailed;
  out[0] = '\0';
  Calculator& calc = calculator();
  calc.setPrecision(precision);
  calc.clearMessages();
  const EvaluationOptions eo = evaluation_options();
  const PrintOptions po = print_options();
  const std::string expression = calc.unlocalizeExpression(text, eo.parse_options);

  MathStructure result;
  MathStructure parsed;
  // The library runs the calculation on its own thread and abandons it at the limit.
  if (!calc.calculate(&result, expression, static_cast<int>(time_limit_ms), eo, &parsed))
    return zb::linux_platform::kCalcTimedOut;
  if (calc.aborted()) return zb::linux_platform::kCalcTimedOut;
  if (had_error(calc)) return zb::linux_platform::kCalcNotACalculation;
  // Nothing was calculated: a bare number or quantity ("3 days") answers itself.
  if (parsed.isNumber() || result.equals(parsed, true, true)) return zb::linux_platform::kCalcNotACalculation;
  // Text the library kept as text, or a sum it could not reduce ("c + 20"): no answer.
  if (result.containsType(STRUCT_SYMBOLIC, false, true, true) || result.isUndefined() || result.isAborted())
    return zb::linux_platform::kCalcNotACalculation;

  // Printing a number of millions of digits takes its own time: the same limit again.
  std::string answer = trimmed(calc.print(result, static_cast<int>(time_limit_ms), po));
  if (calc.aborted() || answer.empty()) return zb::linux_platform::kCalcTimedOut;
  if (answer.size() + 1 > out_size) return zb::linux_platform::kCalcTooLarge;
  std::memcpy(out, answer.c_str(), answer.size() + 1);
  return zb::linux_platform::kCalcAnswered;
}
