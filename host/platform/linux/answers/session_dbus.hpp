#pragma once
// Session actions through the desktop's D-Bus services: the screen saver (freedesktop or
// GNOME) to lock, the session manager (GNOME, Xfce or KDE Plasma) to log out, logind to
// suspend, restart and shut down (and to lock where no screen saver answers).
#include <memory>

#include "ports/session.hpp"

namespace zb::linux_platform {

std::unique_ptr<SessionControl> make_dbus_session_control();

}  // namespace zb::linux_platform
