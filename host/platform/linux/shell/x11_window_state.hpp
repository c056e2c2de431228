#pragma once
// The window manager's record of a window's state, read from the X server itself: kept apart so
// Xlib's macros (Status, None, True) stay out of the shell's code.
#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zb::linux_platform {

/// Whether _NET_WM_STATE of the window holds _NET_WM_STATE_ABOVE, as the X server has it now;
/// nothing when the window is not an X11 window or the property cannot be read.
std::optional<bool> x11_state_above(GdkWindow* window);

/// Whether the display is an X server (natively or through XWayland), which cuts shaped windows.
bool x11_display(GdkDisplay* display);

/// Whether the X server has the window mapped now (GDK does not notice an unmap from outside);
/// nothing when the window is not an X11 window or cannot be asked.
std::optional<bool> x11_mapped(GdkWindow* window);

/// The name the running X window manager gives itself (_NET_WM_NAME of its check window), or
/// empty when the display is not an X server or no window manager says its name.
std::string x11_window_manager_name(GdkDisplay* display);

/// Asks the window manager to activate `window` for the user, as a pager does (source 2 of
/// _NET_ACTIVE_WINDOW), with the time of the user's input that asked for it. Window managers
/// give the keyboard to a dock only on such a request. Nothing for a window that is not an X11 one.
void x11_activate_for_user(GdkWindow* window, std::uint32_t time);

/// Which of its contents the X server keeps in a window that is resized, until it is painted
/// again: those at its bottom (`bottom` true) or at its top. Nothing for a non-X11 window.
void x11_keep_contents_at(GdkWindow* window, bool bottom);

}  // namespace zb::linux_platform
