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

}  // namespace

extern "C" __attribute__((visibility("default"))) int zb_calc_evaluate(const char* text, unsigned time_limit_ms,
                                                                       int precision, char* out,
                                                                       std::size_t out_size) {
  using namespace zb::linux_platform;
  if (!text || !out || out_size == 0) return kCalcFailed;
  out[0] = '\0';
  Calculator& calc = shared_calculator();
  calc.setPrecision(precision);
  calc.clearMessages();
  const EvaluationOptions eo = evaluation_options();
  const Prepared prepared = prepare(text);
  const std::string expression = calc.unlocalizeExpression(prepared.expression, eo.parse_options);

  MathStructure result;
  MathStructure parsed;
  // The library runs the calculation on a thread of its own and abandons it at the limit
  // (stopping the thread outright when the work in hand does not look at the abort flag).
  if (!calc.calculate(&result, expression, static_cast<int>(time_limit_ms), eo, &parsed)) return kCalcTimedOut;
  if (calc.aborted() || result.isAborted()) return kCalcTimedOut;
  if (had_error(calc)) return kCalcNotACalculation;
  // Nothing was calculated: a bare number or quantity ("3 days") answers itself, unless it
  // is written in another base than the one asked ("0x1f in decimal").
  if (!prepared.base_asked && (parsed.isNumber() || result.equals(parsed, true, true))) return kCalcNotACalculation;
  // Text the library kept as text, or a sum it could not reduce ("c++ 20"): no answer.
  if (result.containsType(STRUCT_SYMBOLIC, false, true, true) || result.containsUnknowns() || result.isUndefined() ||
      result.isAddition())
    return kCalcNotACalculation;

  // Printing a number of millions of digits takes its own time: the same limit again.
  const auto print = [&](int min_exp) {
    MathStructure shown(result);
    const PrintOptions po = print_options(prepared.base, min_exp);
    calc.startControl(static_cast<int>(time_limit_ms));
    shown.format(po);
    std::string printed = trimmed(shown.print(po));
    const bool aborted = calc.aborted();
    calc.stopControl();
    return aborted ? std::string() : printed;
  };
  // An exact integer whole ("2^64" = 18446744073709551616) while it stays short, else the
  // precision's digits.
  std::string answer = print(EXP_NONE);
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
