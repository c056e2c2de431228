#pragma once
#include "app_state.hpp"
#include "ports/shell.hpp"

namespace zb {

/// The start-up routine, run at the splash's hand-over and by the fall-back timer: its first run
/// shows, focuses and raises the bar; every later run (the timer after a hand-over, a page that
/// calls "splash_done" again) shows a hidden bar without taking the keyboard from the window the
/// person types in. Each run keeps the bar above and closes the splash; every failure is ignored
/// so that each later step still runs. User-interface thread only.
void show_main_window(Shell& shell, AppState& state);

/// Shows, focuses and raises the bar and closes the splash, whenever it runs: for what the person
/// asked for (the tray's "show"). User-interface thread only.
void bring_main_window_forward(Shell& shell);

/// Shows the bar above the others and closes the splash, leaving the keyboard with the window
/// the person types in: for a request that came over the bus. User-interface thread only.
void show_main_window_without_focus(Shell& shell);

}  // namespace zb
