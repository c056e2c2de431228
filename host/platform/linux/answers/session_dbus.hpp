#pragma once
// Session actions through the desktop's D-Bus services: the screen saver (freedesktop or
// GNOME) to lock, the session manager (GNOME, Xfce or KDE Plasma) to log out, logind to
// suspend, restart and shut down (and to lock where no screen saver answers). The three that end
// the session go to the desktop's own question where it has one (GNOME's and KDE Plasma's
// log-out, restart and shut-down dialogs, Xfce's log-out dialog), else to the host's own
// question and, on its yes, to the service: a page's word is never enough.
#include <functional>
#include <memory>

#include "ports/session.hpp"

namespace zb::linux_platform {

/// Asks the person, in a window of the host's own that no page can reach, whether to carry out
/// `action`; calls `yes` only on their yes. Returns at once; callable from any thread.
using SessionConfirm = std::function<void(SessionAction action, std::function<void()> yes)>;

std::unique_ptr<SessionControl> make_dbus_session_control(SessionConfirm confirm);

}  // namespace zb::linux_platform
