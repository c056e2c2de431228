#pragma once
// Other programs' windows on X11: the window manager's client list (_NET_CLIENT_LIST), their
// titles, and activation through _NET_ACTIVE_WINDOW.
#include <memory>

#include "ports/windows.hpp"

namespace zb::linux_platform {

/// Nothing where the display is not an X server (natively on Wayland, see windows_wayland.hpp).
/// Call on the user-interface thread, after GTK has started.
std::unique_ptr<OpenWindows> make_x11_open_windows();

}  // namespace zb::linux_platform
