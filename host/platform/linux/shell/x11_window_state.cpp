/*
 * Puts questions and requests about a window straight to the X server. Each function that takes a
 * window first turns away a null or non-X11 one, then makes its Xlib call inside a GDK error trap,
 * because an untrapped X error, such as one for a window already destroyed, ends the program.
 * Questions turn a failure into an empty optional, while requests drop it. The functions share no
 * state and can be called in any order.
 */
#include "linux/shell/x11_window_state.hpp"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <string_view>

namespace zb::linux_platform {

std::optional<bool> x11_state_above(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = gdk_x11_display_get_xdisplay(display);
  const Atom state = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
  const Atom above = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_ABOVE");
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  // The length counts 32-bit units, so up to 1024 atoms are read. A property of another type still
  // gives Success, but with that type in `type` and no data, so the type is checked below.
  const int status = XGetWindowProperty(x, gdk_x11_window_get_xid(window), state, 0, 1024, False, XA_ATOM, &type,
                                        &format, &count, &after, &data);
  // The trap is popped first, so it is closed whatever `status` says.
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0 || status != Success;
  if (failed) {
    if (data) XFree(data);
    return std::nullopt;
  }
  bool found = false;
  if (type == XA_ATOM && format == 32 && data) {
    // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit systems, which is why they
    // are read as Atom and not as 32-bit integers.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == above;
  }
  if (data) XFree(data);
  return found;  // no property at all: the window manager holds no state for it
}

bool x11_display(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

std::optional<bool> x11_mapped(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(window);
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowAttributes(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(window), &attributes);
  // This call returns zero on failure, the reverse of XGetWindowProperty, where zero is Success.
  if (gdk_x11_display_error_trap_pop(display) != 0 || status == 0) return std::nullopt;
  // A window that is mapped inside an unmapped parent is IsUnviewable and counts as mapped here.
  return attributes.map_state != IsUnmapped;
}

void x11_activate_for_user(GdkWindow* window, std::uint32_t time) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = gdk_x11_display_get_xdisplay(display);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = gdk_x11_window_get_xid(window);
  ev.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;
  ev.xclient.data.l[1] = static_cast<long>(time);
  ev.xclient.data.l[2] = 0;
  gdk_x11_display_error_trap_push(display);
  // The message goes to the root window with the substructure masks, since that is where a window
  // manager listens for requests about other clients' windows.
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  // Sending only queues the event in Xlib's buffer; the flush gets it out now instead of at some
  // later X call.
  XFlush(x);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void x11_keep_contents_at(GdkWindow* window, bool bottom) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  XSetWindowAttributes attributes{};
  // When a window 300 pixels high shrinks to 100, SouthWestGravity keeps its lowest 100 rows and
  // NorthWestGravity its topmost 100.
  attributes.bit_gravity = bottom ? SouthWestGravity : NorthWestGravity;
  gdk_x11_display_error_trap_push(display);
  XChangeWindowAttributes(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(window), CWBitGravity,
                          &attributes);
  gdk_x11_display_error_trap_pop_ignored(display);
}

std::string x11_window_manager_name(GdkDisplay* display) {
  if (!x11_display(display)) return {};
  // GDK reads the name once and follows a window manager replaced later; "unknown" is its word
  // for none.
  const char* name = gdk_x11_screen_get_window_manager_name(gdk_display_get_default_screen(display));
  if (!name || std::string_view(name) == "unknown") return {};
  return name;
}

}  // namespace zb::linux_platform
