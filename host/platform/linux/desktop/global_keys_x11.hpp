#pragma once
// The global shortcut on X11: a passive grab of the combination on the root window, taken with
// every state of the lock modifiers (Caps Lock, Num Lock) so that they do not hide the key, and
// its presses read through a GDK filter before GTK sees them. Under a Wayland session an X grab
// only sees keys meant for our own windows, so there the desktop portal's global shortcuts are
// used when the portal offers them; otherwise the session has none.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ports/global_keys.hpp"

namespace zb::linux_platform {

class GlobalKeysX11 : public GlobalKeys {
 public:
  /// `on_press` runs on the user-interface thread with the X server time of each press.
  virtual void set_on_press(std::function<void(std::uint32_t time)> on_press) = 0;
  /// Whether the window manager names `window` as the active window now.
  virtual bool is_active(GtkWindow* window) = 0;
  /// Notes the active window, to give the keyboard back to later, then asks the window manager
  /// to activate `window` with the time of the key press that asked for it: window managers
  /// refuse focus to requests older than the user's last input.
  virtual void activate(GtkWindow* window, std::uint32_t time) = 0;
  /// Whether this way of binding keys serves in this session (the portal: a session was made).
  virtual bool binds_keys() const { return true; }
};

/// On GNOME its own custom shortcuts (or its portal where it offers global shortcuts); else the
/// default GDK display's grab, or the desktop portal in a Wayland session; every bind answers
/// "unavailable" when none can serve.
std::unique_ptr<GlobalKeysX11> make_global_keys();

/// The X11 grab alone, whatever the session.
std::unique_ptr<GlobalKeysX11> make_x11_keys();

/// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts) on the session
/// bus; every bind answers "unavailable" when the portal does not offer them.
std::unique_ptr<GlobalKeysX11> make_portal_keys();

/// What a desktop runs to press the shortcut for us: this program by absolute path (shell-quoted)
/// with "--toggle".
std::string toggle_command();

/// The line that binds `accelerator` to `command` in the running compositor's configuration:
/// sway (SWAYSOCK, or XDG_CURRENT_DESKTOP), Hyprland (HYPRLAND_INSTANCE_SIGNATURE), else the bare
/// command for the desktop's own shortcut settings.
ManualBinding compositor_binding(const hotkey::Accelerator& accelerator, const std::string& command);

/// The X and XKB keysym name of an accelerator's key ("z", "F5", "Prior"), or nullptr.
const char* keysym_name(const std::string& key);

}  // namespace zb::linux_platform
