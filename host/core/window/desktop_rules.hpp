#pragma once
// What the bar's window does differently under an X window manager that treats a plain window
// in a way the bar cannot live with, told by the name the window manager gives itself
// (_NET_WM_NAME of its supporting check window).
#include <string>
#include <string_view>

namespace zb::window {

struct DesktopRules {
  /// The window manager keeps a normal window out of the strip that window reserves for
  /// itself, or honours a reservation only from a dock: the bar is made a dock window there,
  /// which these window managers leave in its own strip and never move, at the cost of the
  /// taskbar button and of the window manager's own minimise (the bar hides itself).
  bool bar_as_dock = false;
  /// The window manager places every window itself and ignores the place a client asks for.
  bool places_windows_itself = false;
};

/// The rules for the window manager named `name` ("" when none runs).
DesktopRules desktop_rules(std::string_view name);

/// The line the log gets once at start about what the desktop `name` cannot honour or what
/// the bar does differently under it; empty when it behaves as the bar expects.
std::string desktop_note(std::string_view name, bool wayland_session);

}  // namespace zb::window
