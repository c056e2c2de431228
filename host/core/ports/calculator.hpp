#pragma once
// Calculations and unit conversions typed into the search box, and the clipboard their answers
// are copied to.
#include <chrono>
#include <optional>
#include <string>

#include "result.hpp"

namespace zb {

/// Evaluates expressions such as "2+3*4" or "10 km in miles".
class Calculator {
 public:
  virtual ~Calculator() = default;
  /// The answer as the person reads it; nullopt when the text is no calculation (an unknown
  /// word, a bare number). An error (`services::kCalcTooLong`, `services::kCalcTooLarge`,
  /// `services::kCalcUnavailable`) when it is one but cannot be answered within the limits.
  /// The limit, `services::kCalcTimeLimitMs`, counts from `asked` (when the person typed it),
  /// so time spent waiting for an earlier calculation is part of it. Blocks until then at most;
  /// never on the UI thread.
  virtual Result<std::optional<std::string>> calculate(const std::string& text,
                                                      std::chrono::steady_clock::time_point asked) = 0;
};

/// The desktop's clipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  /// Offers `text` (valid UTF-8) as the clipboard's content. Call on the user-interface thread.
  virtual Status set_text(const std::string& text) = 0;
};

}  // namespace zb
