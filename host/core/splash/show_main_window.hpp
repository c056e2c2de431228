#pragma once
#include "ports/shell.hpp"

namespace zb {

/// Shows, focuses and raises the bar, then closes the splash; every failure is ignored so that
/// each later step still runs. Safe to run any number of times. User-interface thread only.
void show_main_window(Shell& shell);

}  // namespace zb
