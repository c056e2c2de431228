#pragma once
// Other programs' windows natively on Wayland, where the compositor offers the foreign-toplevel
// management protocol (zwlr_foreign_toplevel_manager_v1: sway and the compositors built on the
// same library): their titles and app ids, and activation on the person's seat.
#include <memory>
#include <string>

#include "ports/windows.hpp"

namespace zb::linux_platform {

/// A connection of its own to the compositor of WAYLAND_DISPLAY, kept current by a thread of its
/// own, so a keystroke never waits on the compositor. Null where it cannot connect or the
/// compositor does not offer the protocol: there the panel shows no window rows. Toplevels
/// whose app id is `own_app_id` (the program's own windows) are never listed.
std::unique_ptr<OpenWindows> make_wayland_open_windows(std::string own_app_id);

}  // namespace zb::linux_platform
