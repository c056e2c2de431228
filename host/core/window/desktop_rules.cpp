#include "window/desktop_rules.hpp"

#include <array>

namespace zb::window {
namespace {

// Mutter (GNOME's window manager, X11 session or XWayland) shoves a normal window that must be
// fully on screen out of every reserved strip, its own included, whenever it re-checks the
// window's place (an activation, the reservation itself written); only docks are spared. KWin
// honours a reservation only from a dock and keeps normal windows off the screen's last row.
constexpr std::array<std::string_view, 3> kDockOnly{"GNOME Shell", "Mutter", "KWin"};
// Weston's X window manager places XWayland windows where it likes.
constexpr std::array<std::string_view, 1> kPlacesItself{"Weston WM"};

template <std::size_t N>
bool named(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

DesktopRules desktop_rules(std::string_view name) {
  return DesktopRules{named(kDockOnly, name), named(kPlacesItself, name)};
}

std::string desktop_note(std::string_view name, bool wayland_session) {
  const DesktopRules rules = desktop_rules(name);
  std::string note;
  const auto add = [&note](std::string_view part) {
    if (!note.empty()) note += "; ";
    note += part;
  };
  const std::string who = name.empty() ? std::string("no window manager") : "the window manager " + std::string(name);
  if (rules.bar_as_dock)
    add(who + " keeps its own strip only for a dock window: the bar is a dock here, without a taskbar button");
  if (rules.places_windows_itself) add(who + " places windows itself: the bar may not keep its stored place");
  if (wayland_session)
    add("in a Wayland session the global shortcut's second press cannot give the keyboard back to another "
        "program's window");
  return note;
}

}  // namespace zb::window
