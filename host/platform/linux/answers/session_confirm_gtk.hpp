#pragma once
// The host's own question before it logs out, restarts or shuts down where the desktop asks
// none itself: a GTK dialog of the host's, outside every web view, so no page can answer it.
#include "linux/answers/session_dbus.hpp"

namespace zb::linux_platform {

/// Shows the question on the user-interface thread (posted there from any thread); Cancel is the
/// default, and Escape or closing the window answers no. While one question is open, another
/// request brings it forward and is itself dropped, so a page cannot pile questions up.
SessionConfirm make_gtk_session_confirm();

}  // namespace zb::linux_platform
