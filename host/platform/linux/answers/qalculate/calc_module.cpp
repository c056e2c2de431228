// The calculation module: libqalculate behind the one C function of calc_module_abi.hpp. A
// separate shared object so the program opens it (and the library, its definitions and the
// number libraries it brings) only at the first calculation.
#include <libqalculate/qalculate.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "linux/answers/calc_module_abi.hpp"

namespace {

using zb::linux_platform::CalcOutcome;

// The library works on one global calculator, made on first use and kept until the program
// ends (its destructor would race the calculation thread the library may still hold at exit).
Calculator& shared_calculator() {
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
  // "32.8 ft", not "32 ft + 9.7 in": one number to copy.
  eo.mixed_units_conversion = MIXED_UNITS_CONVERSION_NONE;
  eo.parse_options.base = 10;
  // A word the library does not know makes the text no calculation, rather than a symbol
  // kept in an "answer" ("iphone 15*2" → "30 × iphone").
  eo.parse_options.unknowns_enabled = false;
  eo.parse_options.limit_implicit_multiplication = true;
  eo.parse_options.read_precision = DONT_READ_PRECISION;
  return eo;
}

// Unit signs print as themselves ("°C", "µm"); operators print in ASCII, so an answer pasted
// elsewhere reads as typed ("-5", not "−5").
bool displayable(const char* sign, void*) {
  const std::string s = sign ? sign : "";
  for (const char* op : {"−", "×", "÷", "∕", "⋅", "·", "∙"})
    if (s.find(op) != std::string::npos) return false;
  return true;
}

PrintOptions print_options(int base, int min_exp) {
  PrintOptions po;
  po.base = base;
  po.min_exp = min_exp;
  po.number_fraction_format = FRACTION_DECIMAL;
  po.interval_display = INTERVAL_DISPLAY_SIGNIFICANT_DIGITS;
  po.use_unicode_signs = true;
  po.can_display_unicode_string_function = displayable;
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

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// What people type that the library reads otherwise: "15% of 80" (a product), "10 km in
// miles" ("in" is the inch to the library; the last " in " with a target after it is a
// conversion), and "… to hex" (a base for the answer, not a unit).
struct Prepared {
  std::string expression;
  int base = BASE_DECIMAL;
  bool base_asked = false;
};

Prepared prepare(std::string text) {
  Prepared out;
  std::string lower = ascii_lower(text);
  for (std::size_t at = lower.find("% of "); at != std::string::npos; at = lower.find("% of ", at + 1)) {
    text.replace(at, 5, "% * ");
    lower.replace(at, 5, "% * ");
  }
  if (const std::size_t in = lower.rfind(" in "); in != std::string::npos && in + 4 < lower.size()) {
    text.replace(in, 4, " to ");
    lower.replace(in, 4, " to ");
  }
  static const std::pair<const char*, int> kBases[] = {
      {"decimal", BASE_DECIMAL}, {"dec", BASE_DECIMAL}, {"hexadecimal", BASE_HEXADECIMAL}, {"hex", BASE_HEXADECIMAL},
      {"binary", BASE_BINARY},   {"bin", BASE_BINARY},  {"octal", BASE_OCTAL},             {"oct", BASE_OCTAL}};
  if (const std::size_t to = lower.rfind(" to "); to != std::string::npos) {
    const std::string target = trimmed(lower.substr(to + 4));
    for (const auto& [word, base] : kBases)
      if (target == word) {
        out.base = base;
        out.base_asked = true;
        text.resize(to);
        break;
      }
  }
  out.expression = text;
  return out;
}

// Beyond this many characters an exact integer is shown in scientific notation.
constexpr std::size_t kMaxExactDigits = 40;

// An exact number of more bits than this (about 300,000 digits), or an approximate one beyond
// 1e±1000000, is never printed: the library's printing works out its decimal digits or exponent
// looking at its abort flag too seldom to stop in time ("1e99999999^9", a power of 1e99999999,
// took over half a second to give up; 2.5e10000000 prints in 80 ms).
constexpr long kMaxPrintedBits = 1L << 20;

long bits_of(const Number& n) {
  if (n.isApproximate() || n.isFloatingPoint() || n.isInfinite()) return 0;
  if (n.isInteger()) return n.integerLength();
  if (n.isRational()) return static_cast<long>(n.numerator().integerLength()) + n.denominator().integerLength();
  if (n.hasImaginaryPart()) return std::max(bits_of(n.realPart()), bits_of(n.imaginaryPart()));
  return 0;
}

bool huge(Number n) {
  if (n.hasImaginaryPart()) return huge(n.realPart()) || huge(n.imaginaryPart());
  if (!n.isApproximate() && !n.isFloatingPoint()) return bits_of(n) > kMaxPrintedBits;
  static const Number kLargest("1e1000000");
  static const Number kSmallest("1e-1000000");
  n.abs();
  return !n.isZero() && (n.isGreaterThan(kLargest) || n.isLessThan(kSmallest));
}

bool holds_huge_number(const MathStructure& m) {
  if (m.isNumber()) return huge(m.number());
  for (std::size_t i = 0; i < m.size(); i++)
    if (holds_huge_number(m[i])) return true;
  return false;
}

// Whether every number in the answer may be printed whole: exact ones up to the digits shown
// whole, approximate ones between 1e-40 and 1e40. Printed whole, "2e99999999" would be written
// out digit by digit, past any limit.
bool printable_whole(const MathStructure& m) {
  if (m.isNumber()) {
    Number n = m.number();
    if (n.hasImaginaryPart()) return printable_whole(MathStructure(n.realPart())) && printable_whole(MathStructure(n.imaginaryPart()));
    if (!n.isApproximate() && !n.isFloatingPoint()) return bits_of(n) <= 4 * static_cast<long>(kMaxExactDigits);
    static const Number kLargest("1e40");
    static const Number kSmallest("1e-40");
    n.abs();
    return n.isZero() || (n.isLessThan(kLargest) && n.isGreaterThan(kSmallest));
  }
  for (std::size_t i = 0; i < m.size(); i++)
    if (!printable_whole(m[i])) return false;
  return true;
}

// The share of the limit the calculation may take; printing has the rest. The library reacts
// to its abort flag only between steps of the work in hand, so the calculation's own limit is
// set short of the whole one.
constexpr unsigned kCalculationShare = 60;

using SteadyClock = std::chrono::steady_clock;

int ms_until(SteadyClock::time_point deadline) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count());
}

// Waits for the library's calculation thread until `deadline`: false when it is still busy then.
// Most answers take well under a millisecond, so the first looks come quickly; longer work is
// looked at every 2 ms at most.
bool await_calculation(Calculator& calc, SteadyClock::time_point deadline) {
  auto step = std::chrono::microseconds(100);
  while (calc.busy()) {
    if (SteadyClock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
    step = std::min<std::chrono::microseconds>(step * 2, std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int zb_calc_evaluate(const char* text, unsigned time_limit_ms,
                                                                       int precision, char* out,
                                                                       std::size_t out_size) {
  using namespace zb::linux_platform;
  if (!text || !out || out_size == 0) return kCalcFailed;
  out[0] = '\0';
  // One limit for the whole answer: the calculation, then the printing of what it gave.
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(time_limit_ms);
  Calculator& calc = shared_calculator();
  calc.setPrecision(precision);
  calc.clearMessages();
  const EvaluationOptions eo = evaluation_options();
  const Prepared prepared = prepare(text);
  const std::string expression = calc.unlocalizeExpression(prepared.expression, eo.parse_options);

  MathStructure result;
  MathStructure parsed;
  // The library runs the calculation on a thread of its own; abort() abandons it (stopping the
  // thread outright when the work in hand does not look at the abort flag). Given a limit, the
  // library itself waits for that thread in steps of 10 ms, which every answer would pay: the
  // calculation is started without one and awaited here in steps that start far shorter.
  const int calculation_ms = std::max(1, static_cast<int>(time_limit_ms * kCalculationShare / 100));
  if (!calc.calculate(&result, expression, 0, eo, &parsed)) return kCalcFailed;
  if (!await_calculation(calc, SteadyClock::now() + std::chrono::milliseconds(calculation_ms))) {
    calc.abort();
    return kCalcTimedOut;
  }
  if (calc.aborted() || result.isAborted()) return kCalcTimedOut;
  if (had_error(calc)) return kCalcNotACalculation;
  // Nothing was calculated: a bare number or quantity ("3 days") answers itself, unless it
  // is written in another base than the one asked ("0x1f in decimal").
  if (!prepared.base_asked && (parsed.isNumber() || result.equals(parsed, true, true))) return kCalcNotACalculation;
  // Text the library kept as text, or a sum it could not reduce ("c++ 20"): no answer.
  if (result.containsType(STRUCT_SYMBOLIC, false, true, true) || result.containsUnknowns() || result.isUndefined() ||
      result.isAddition())
    return kCalcNotACalculation;

  if (holds_huge_number(result)) return kCalcTooLarge;

  // Printing a number of many digits takes its own time: what is left of the limit.
  const auto print = [&](int min_exp) {
    const int left = ms_until(deadline);
    if (left <= 0) return std::string();
    MathStructure shown(result);
    const PrintOptions po = print_options(prepared.base, min_exp);
    calc.startControl(left);
    shown.format(po);
    std::string printed = trimmed(shown.print(po));
    const bool aborted = calc.aborted();
    calc.stopControl();
    return aborted ? std::string() : printed;
  };
  // An exact integer whole ("2^64" = 18446744073709551616) while it stays short, else the
  // precision's digits.
  std::string answer = printable_whole(result) ? print(EXP_NONE) : std::string();
  if (answer.empty() || answer.size() > kMaxExactDigits) answer = print(EXP_PRECISION);
  if (answer.empty()) return kCalcTimedOut;
  // The text given back as it was typed: nothing was worked out ("1e99999999^9" left whole).
  const auto squeezed = [](std::string v) {
    std::erase(v, ' ');
    return v;
  };
  if (!prepared.base_asked && squeezed(answer) == squeezed(text)) return kCalcNotACalculation;
  if (answer.size() + 1 > out_size) return kCalcTooLarge;
  std::memcpy(out, answer.c_str(), answer.size() + 1);
  return kCalcAnswered;
}
