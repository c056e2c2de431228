/*
 * Decides whether a tray call follows a pointer click. The witness keeps an X connection of its
 * own, numbers the raw button events that the GLib main loop hands it, and on request pairs the
 * latest one with the server's present time. The gate judges that pair against the last action and
 * the last spent click, so the calls to be held apart must go through the same gate.
 */
#include "linux/tray/tray_gate.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <cstdlib>
#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#undef Status

namespace zb::linux_platform {

// A refusal records nothing, so refused calls neither spend a click nor lengthen the debounce.
// After an action at 1000 ms, a call at 1299 is refused and one at 1300 goes on to the click
// checks.
bool TrayGate::allow(const PointerSight& sight, std::int64_t now_ms) {
  if (last_action_ms_ && now_ms - *last_action_ms_ < kDebounceMs) return false;
  if (sight.sees) {
    if (!sight.last_click) return false;
    if (spent_click_ && *spent_click_ == sight.last_click->serial) return false;
    // Unsigned: the server's clock wraps, and a difference across the wrap is still right.
    const std::uint32_t age = sight.server_now - sight.last_click->server_time;
    // A click at 4294967200 judged at server time 100 has an age of 196 ms.
    if (age > kClickWindowMs) return false;
    spent_click_ = sight.last_click->serial;
  }
  last_action_ms_ = now_ms;
  return true;
}

namespace {

bool wayland_session() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wayland && *wayland) || (type && std::string_view(type) == "wayland");
}

class XiPointerWitness final : public PointerWitness {
 public:
  // Takes over the connection, which the destructor closes.
  XiPointerWitness(Display* display, int xi_opcode) : display_(display), xi_opcode_(xi_opcode) {
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    // The window is never mapped; it exists to have a property changed and to receive the notice
    // of it.
    clock_window_ = XCreateWindow(display_, root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                  CWOverrideRedirect | CWEventMask, &attributes);
    clock_atom_ = XInternAtom(display_, "_ZIBREL_TOOLBAR_CLOCK", False);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display_, root, &mask, 1);
    // Waits until the server has handled the selection, so button events are reported from here
    // on.
    XSync(display_, False);
    // Read as they come, so the connection's queue stays short however long no call comes.
    source_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, &XiPointerWitness::on_readable, this);
  }

  ~XiPointerWitness() override {
    // The source goes first, as it polls the connection's descriptor and points at this object.
    if (source_) g_source_remove(source_);
    XCloseDisplay(display_);
  }

  PointerSight look() override {
    static const unsigned char kNothing[1] = {0};
    // Appending zero bytes leaves the property as it is, yet the server still sends a
    // PropertyNotify with its time.
    XChangeProperty(display_, clock_window_, clock_atom_, XA_STRING, 8, PropModeAppend, kNothing, 0);
    XEvent event;
    // Flushes the request and blocks until the notice comes; events passed over stay queued for
    // read_queued().
    XIfEvent(display_, &event, &XiPointerWitness::is_clock_tick, reinterpret_cast<XPointer>(this));
    read_queued();
    return PointerSight{true, last_click_, static_cast<std::uint32_t>(event.xproperty.time)};
  }

 private:
  static Bool is_clock_tick(Display*, XEvent* event, XPointer data) {
    const auto* self = reinterpret_cast<const XiPointerWitness*>(data);
    return event->type == PropertyNotify && event->xproperty.window == self->clock_window_ ? True : False;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<XiPointerWitness*>(data);
    while (XPending(self->display_) > 0) self->take_next();
    return G_SOURCE_CONTINUE;
  }

  void read_queued() {
    while (XEventsQueued(display_, QueuedAlready) > 0) take_next();
  }

  void take_next() {
    XEvent event;
    XNextEvent(display_, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    // Tested left to right, so event data is claimed for XInput events only, and each claim
    // reaches XFreeEventData below.
    if (cookie->type != GenericEvent || cookie->extension != xi_opcode_ || !XGetEventData(display_, cookie)) return;
    if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      // The three buttons; 4 to 7 are the wheel, which scrolls rather than clicks.
      if (raw->detail >= 1 && raw->detail <= 3 && !(raw->flags & XIPointerEmulated))
        last_click_ = PointerClick{++serial_, static_cast<std::uint32_t>(raw->time)};
    }
    XFreeEventData(display_, cookie);
  }

  Display* display_;
  int xi_opcode_;
  Window clock_window_ = 0;
  Atom clock_atom_ = 0;
  guint source_ = 0;
  std::uint64_t serial_ = 0;
  std::optional<PointerClick> last_click_;
};

}  // namespace

std::unique_ptr<PointerWitness> PointerWitness::open(const char* display_name) {
  if (wayland_session()) return nullptr;
  Display* display = XOpenDisplay(display_name);
  if (!display) return nullptr;
  int opcode = 0, first_event = 0, first_error = 0;
  int major = 2, minor = 2;  // 2.1 at least: raw events during another client's grab
  const bool xwayland = XQueryExtension(display, "XWAYLAND", &opcode, &first_event, &first_error);
  // The second query overwrites opcode, so the witness gets XInput's. XIQueryVersion replaces the
  // wanted version with the one agreed on: 2.0 is turned down, 2.1 passes.
  if (xwayland || !XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
      XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XiPointerWitness>(display, opcode);
}

}  // namespace zb::linux_platform
