/*
 * Picks the shortcut backend that suits the session and implements the one that grabs keys on X11.
 * There, bind turns accelerator text into a keycode and modifier mask and grabs it on the root
 * window, and filter compares incoming key events with that same stored grab before calling the
 * press callback. activate records which window had the keyboard and return_focus uses that record
 * up, so the first must run before the second has any effect. X calls go through GDK's own
 * connection; when the default display is not X11, x_ stays null and bind answers Unavailable.
 */
#include "linux/desktop/global_keys_x11.hpp"

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib names its status type with a macro; ours is zb::Status.
#undef Status

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux/desktop/global_keys_gnome.hpp"
#include "linux/system/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

// X keysym names of the named keys of the accelerator text.
constexpr std::pair<std::string_view, const char*> kKeysyms[] = {
    {"Space", "space"},         {"Tab", "Tab"},           {"Enter", "Return"},
    {"Backspace", "BackSpace"}, {"Insert", "Insert"},     {"Delete", "Delete"},
    {"Home", "Home"},           {"End", "End"},           {"PageUp", "Prior"},
    {"PageDown", "Next"},       {"Up", "Up"},             {"Down", "Down"},
    {"Left", "Left"},           {"Right", "Right"},       {"Pause", "Pause"},
    {"Print", "Print"},         {"Minus", "minus"},       {"Equal", "equal"},
    {"Comma", "comma"},         {"Period", "period"},     {"Slash", "slash"},
    {"Semicolon", "semicolon"}, {"Quote", "apostrophe"},  {"Backquote", "grave"},
    {"Backslash", "backslash"}, {"BracketLeft", "bracketleft"}, {"BracketRight", "bracketright"},
    {"Escape", "Escape"},
};

// Letters and digits by their lower-case single-character names.
constexpr const char* kSingle[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
                                   "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "0", "1",
                                   "2", "3", "4", "5", "6", "7", "8", "9"};

// A key without a keysym name gives NoSymbol, which bind reports as Invalid.
KeySym keysym_of(const std::string& key) {
  const char* name = keysym_name(key);
  return name ? XStringToKeysym(name) : NoSymbol;
}

unsigned int x_modifiers(std::uint8_t m) {
  unsigned int out = 0;
  if (m & hotkey::kCtrl) out |= ControlMask;
  if (m & hotkey::kAlt) out |= Mod1Mask;
  if (m & hotkey::kShift) out |= ShiftMask;
  if (m & hotkey::kSuper) out |= Mod4Mask;
  return out;
}

// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned int num_lock_mask(Display* x) {
  unsigned int mask = 0;
  const KeyCode num = XKeysymToKeycode(x, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(x);
  if (!map) return Mod2Mask;
  // The map holds eight rows of max_keypermod keycodes, one row per modifier, so a hit in row 4
  // gives 1 << 4 = 0x10, which is Mod2Mask. Unused slots hold 0, so when the keymap has no Num
  // Lock key (num is 0) the search is skipped, as it would match those slots.
  for (int mod = 0; mod < 8 && num != 0; ++mod)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[mod * map->max_keypermod + k] == num) mask = 1u << mod;
  XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

// The modifiers are kept without lock bits: bind and ungrab add those from lock_variants_, and
// filter strips them before comparing.
struct Grab {
  KeyCode keycode = 0;
  unsigned int modifiers = 0;
  bool operator==(const Grab&) const = default;
};

// Either variable is enough: a non-empty WAYLAND_DISPLAY counts even when XDG_SESSION_TYPE says
// something else.
bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type && std::string_view(type) == "wayland") return true;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

class X11Keys final : public GlobalKeysX11 {
 public:
  X11Keys() {
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
      display_ = display;
      x_ = gdk_x11_display_get_xdisplay(display);
      root_ = DefaultRootWindow(x_);
      // A passive grab matches the exact modifier state, so each lock combination needs a grab of
      // its own. With Num Lock on Mod2 the variants are 0, 0x2, 0x10 and 0x12. They are computed
      // once, so ungrab releases the same masks that bind took.
      lock_variants_ = {0u, LockMask, num_lock_mask(x_), LockMask | num_lock_mask(x_)};
      gdk_window_add_filter(gdk_get_default_root_window(), &X11Keys::filter, this);
    }
  }
  // GDK holds a raw pointer to this object for the filter, and its connection can outlive the
  // object, so both the filter and the grabs have to be withdrawn here.
  ~X11Keys() override {
    if (!x_) return;
    gdk_window_remove_filter(gdk_get_default_root_window(), &X11Keys::filter, this);
    if (current_) ungrab(*current_);
  }

  ShortcutState bind(const hotkey::Accelerator& accelerator) override {
    if (!x_) return ShortcutState::Unavailable;
    const KeySym sym = keysym_of(accelerator.key);
    // XKeysymToKeycode gives 0 for a symbol that the current keymap lacks. That must not reach
    // XGrabKey, where keycode 0 is AnyKey and would grab the whole keyboard.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(x_, sym);
    if (code == 0) return ShortcutState::Invalid;
    const Grab wanted{code, x_modifiers(accelerator.modifiers)};
    if (current_ && *current_ == wanted) return ShortcutState::Bound;
    // Another client's grab of any of the variants answers BadAccess, reported asynchronously:
    // the trap's sync collects it before the old combination is let go.
    gdk_x11_display_error_trap_push(display_);
    // With owner_events False the key events are reported against root_ even when one of our
    // windows has the focus, which is what filter tests for.
    for (unsigned int v : lock_variants_)
      XGrabKey(x_, code, wanted.modifiers | v, root_, False, GrabModeAsync, GrabModeAsync);
    if (gdk_x11_display_error_trap_pop(display_) != 0) {
      // Some variants may have been granted before another was refused, so all of them are
      // released. current_ is untouched, and the old shortcut keeps working after Taken.
      ungrab(wanted);
      return ShortcutState::Taken;
    }
    if (current_) ungrab(*current_);
    current_ = wanted;
    return ShortcutState::Bound;
  }

  Status return_focus() override {
    if (!x_ || previous_ == 0) return {};
    // The record is cleared as it is read, so a second call does nothing until activate notes
    // another window.
    const Window target = std::exchange(previous_, 0);
    // Source 2 (a pager, acting for the user): window managers honour it without their focus
    // stealing checks, as the user asked for it with the key press.
    send_active_window(target, 2, last_time_);
    return {};
  }

  void set_on_press(std::function<void(std::uint32_t)> on_press) override { on_press_ = std::move(on_press); }

  bool is_active(GtkWindow* window) override {
    if (!x_ || !window || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return false;
    const std::optional<Window> active = active_window();
    return active && *active == gdk_x11_window_get_xid(gdk);
  }

  void activate(GtkWindow* window, std::uint32_t time) override {
    if (!window) return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const Window own = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
    if (x_) {
      const std::optional<Window> active = active_window();
      // Our own window is never recorded: if activate runs again while it is already active, the
      // window noted earlier stays the one to return to. This has to be read before the focus
      // request below changes the answer.
      if (active && *active != 0 && *active != own) previous_ = *active;
    }
    // A window on screen is only given the keyboard: presenting it again maps and raises it
    // afresh, which a window manager may take as a new placement and move a docked bar off its
    // edge (openbox puts it below the strip it reserves itself). A hidden or minimised one is
    // presented.
    const bool on_screen = gdk && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
                           !(gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
    if (on_screen) gdk_window_focus(gdk, time);
    else gtk_window_present_with_time(window, time);
  }

 private:
  // Empty means the property could not be read or has an unexpected form; a value of 0 means the
  // window manager reports no active window.
  std::optional<Window> active_window() {
    const Atom prop = gdk_x11_get_xatom_by_name_for_display(display_, "_NET_ACTIVE_WINDOW");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display_);
    const int status =
        XGetWindowProperty(x_, root_, prop, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
    const bool failed = gdk_x11_display_error_trap_pop(display_) != 0 || status != Success;
    std::optional<Window> out;
    // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, so the data is
    // read as unsigned long and not as a 32-bit integer.
    if (!failed && type == XA_WINDOW && format == 32 && count == 1 && data)
      out = static_cast<Window>(reinterpret_cast<const unsigned long*>(data)[0]);
    if (data) XFree(data);
    return out;
  }

  void send_active_window(Window target, long source, std::uint32_t time) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display_, "_NET_ACTIVE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = source;
    ev.xclient.data.l[1] = static_cast<long>(time);
    ev.xclient.data.l[2] = 0;
    gdk_x11_display_error_trap_push(display_);
    // The request goes to the root window with the substructure masks because that is where the
    // window manager listens; target is only named inside the event. The flush is needed since
    // popping the trap with its errors ignored does not wait for the server.
    XSendEvent(x_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(x_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  void ungrab(const Grab& grab) {
    gdk_x11_display_error_trap_push(display_);
    for (unsigned int v : lock_variants_) XUngrabKey(x_, grab.keycode, grab.modifiers | v, root_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Keys*>(data);
    const XEvent* ev = static_cast<const XEvent*>(native);
    if ((ev->type != KeyPress && ev->type != KeyRelease) || !self->current_) return GDK_FILTER_CONTINUE;
    if (ev->xkey.window != self->root_ || ev->xkey.keycode != self->current_->keycode) return GDK_FILTER_CONTINUE;
    unsigned int locks = 0;
    for (unsigned int v : self->lock_variants_) locks |= v;
    const unsigned int relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
    // Lock bits, mouse buttons and other modifiers are dropped before comparing. For Ctrl+Alt with
    // Num Lock on Mod2, the state 0x1c becomes 0xc, equal to ControlMask | Mod1Mask.
    if ((ev->xkey.state & ~locks & relevant) != self->current_->modifiers) return GDK_FILTER_CONTINUE;
    if (ev->type == KeyPress) {
      self->last_time_ = static_cast<std::uint32_t>(ev->xkey.time);
      if (self->on_press_) self->on_press_(self->last_time_);
    }
    // A matching release is swallowed as well as the press, though only the press runs the
    // callback.
    return GDK_FILTER_REMOVE;
  }

  GdkDisplay* display_ = nullptr;
  Display* x_ = nullptr;
  Window root_ = 0;
  std::array<unsigned int, 4> lock_variants_{};
  std::optional<Grab> current_;
  std::function<void(std::uint32_t)> on_press_;
  Window previous_ = 0;
  std::uint32_t last_time_ = 0;
};

}  // namespace

// The result points into static storage, so callers may keep it and must not free it. Single
// letters match in either case ("Z" gives "z"), but longer names must match exactly; an empty key
// or "F25" gives nullptr.
const char* keysym_name(const std::string& key) {
  if (key.size() == 1) {
    for (const char* name : kSingle)
      if (name[0] == ((key[0] >= 'A' && key[0] <= 'Z') ? key[0] - 'A' + 'a' : key[0])) return name;
    return nullptr;
  }
  static const std::array<std::string, 24> kFunction = [] {
    std::array<std::string, 24> out;
    for (int i = 0; i < 24; ++i) out[static_cast<std::size_t>(i)] = "F" + std::to_string(i + 1);
    return out;
  }();
  for (const std::string& f : kFunction)
    if (f == key) return f.c_str();
  for (const auto& [name, sym] : kKeysyms)
    if (name == key) return sym;
  return nullptr;
}

// This very program by absolute path, so that neither PATH nor another copy decides which bar
// answers.
std::string toggle_command() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating zero, so the string is built from the returned length. If the
  // link cannot be read, the bare program name is used and PATH decides after all.
  const std::string self = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "zibrel-toolbar";
  const GCharPtr quoted(g_shell_quote(self.c_str()));
  return std::string(quoted.get()) + " --toggle";
}

// The command is inserted as given, so it must already be quoted for a shell, as toggle_command
// does. A key without a keysym name gives an empty binding.
ManualBinding compositor_binding(const hotkey::Accelerator& acc, const std::string& command) {
  const char* key = keysym_name(acc.key);
  if (!key) return {};
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  const char* desktop_env = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string desktop = desktop_env ? desktop_env : "";
  if (set("SWAYSOCK") || desktop == "sway") {
    std::string mods;
    if (acc.modifiers & hotkey::kCtrl) mods += "Ctrl+";
    if (acc.modifiers & hotkey::kAlt) mods += "Alt+";
    if (acc.modifiers & hotkey::kShift) mods += "Shift+";
    if (acc.modifiers & hotkey::kSuper) mods += "Mod4+";
    return {"sway", "bindsym " + mods + key + " exec " + command};
  }
  if (set("HYPRLAND_INSTANCE_SIGNATURE") || desktop == "Hyprland") {
    std::string mods;
    // Hyprland separates modifiers with spaces and the fields with commas: Ctrl+Alt+Z becomes
    // "bind = CTRL ALT, z, exec, " and the command, and a key without modifiers leaves the first
    // field empty.
    const auto add = [&mods](const char* m) { mods += mods.empty() ? m : std::string(" ") + m; };
    if (acc.modifiers & hotkey::kCtrl) add("CTRL");
    if (acc.modifiers & hotkey::kAlt) add("ALT");
    if (acc.modifiers & hotkey::kShift) add("SHIFT");
    if (acc.modifiers & hotkey::kSuper) add("SUPER");
    return {"hyprland", "bind = " + mods + ", " + key + ", exec, " + command};
  }
  return {"other", command};
}

std::unique_ptr<GlobalKeysX11> make_x11_keys() { return std::make_unique<X11Keys>(); }

std::unique_ptr<GlobalKeysX11> make_global_keys() {
  // GNOME binds programs' keys itself; where its portal offers global shortcuts (GNOME 48 on)
  // they are the way, and an entry of ours left from an older GNOME would press twice.
  if (gnome_custom_shortcuts_offered()) {
    // The portal is kept only if it reports that it can bind; otherwise it is destroyed at the end
    // of this if, before the GNOME custom shortcut takes over with an X11 object beside it.
    if (auto portal = make_portal_keys(); portal->binds_keys()) {
      GnomeCustomShortcut(toggle_command()).remove();
      // GSettings writes are asynchronous; this waits until the removal has been handed over.
      g_settings_sync();
      return portal;
    }
    return make_gnome_keys(make_x11_keys(), toggle_command());
  }
  if (wayland_session()) return make_portal_keys();
  return make_x11_keys();
}

}  // namespace zb::linux_platform
