#pragma once
// Calculations through the calculation module (libqalculate behind one C function), opened at
// the first calculation and kept for the program's life.
#include <memory>
#include <string>
#include <vector>

#include "ports/calculator.hpp"

namespace zb::linux_platform {

/// Tries each path in order at the first calculation; with none that loads, every calculation
/// answers `services::kCalcUnavailable` (and one line on standard error says why).
std::unique_ptr<Calculator> make_module_calculator(std::vector<std::string> module_paths);

/// Where the module is: beside the executable (a build tree), then in the program's library
/// directory of its installation prefix.
std::vector<std::string> default_calc_module_paths();

}  // namespace zb::linux_platform
