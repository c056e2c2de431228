#pragma once
// Other programs' open windows, as the window manager lists them.
#include <cstdint>
#include <string>
#include <vector>

#include "result.hpp"

namespace zb {

struct OpenWindow {
  std::uint64_t id;     // X11: the window's identifier; Wayland: a number the program gives it
  std::string title;    // its title, UTF-8
  std::string program;  // its program's name as the window says it (X11: the WM_CLASS class;
                        // Wayland: the app id)
};

class OpenWindows {
 public:
  virtual ~OpenWindows() = default;
  /// Every window the window manager lists as a client, in its order, the program's own
  /// windows left out. Slow (a round trip per window): not on the user-interface thread.
  virtual Result<std::vector<OpenWindow>> list() = 0;
  /// The window's icon as a 32-pixel PNG data URL, or empty: its own, else its program's.
  /// Slow the first time for each window: not on the user-interface thread.
  virtual std::string icon(std::uint64_t id) = 0;
  /// Asks the window manager to activate the window, with the time of the person's last key
  /// or click in the program so it is not refused as focus stealing. Call on the UI thread.
  virtual Status activate(std::uint64_t id) = 0;
};

}  // namespace zb
