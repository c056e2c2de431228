#pragma once
// The global shortcut on GNOME without the portal's global shortcuts (before GNOME 48): one of
// GNOME's own custom shortcuts, kept through GSettings (the media-keys plugin's list and its
// relocatable entry schema), named after the program and running "<program> --toggle" by
// absolute path. GNOME's settings daemon binds it in both of its sessions and shows it in
// Settings → Keyboard; the press reaches the running bar as a later start (global_keys_instance).
// Only the program's own entry, at a path of its own, is ever written; the person's others are
// read, to report a combination GNOME already uses, and left as they are.
#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "linux/desktop/global_keys_x11.hpp"

namespace zb::linux_platform {

/// "<Control><Alt>z", GNOME's accelerator text of a combination; nullopt for an unknown key.
std::optional<std::string> gnome_accelerator(const hotkey::Accelerator& accelerator);

/// Whether this session is GNOME's (XDG_CURRENT_DESKTOP names it) and has the media-keys schemas.
bool gnome_custom_shortcuts_offered();

class GnomeCustomShortcut {
 public:
  /// The entry's path within the media-keys plugin's custom keybindings.
  static constexpr const char* kPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zibrel-toolbar/";

  /// `command` is what GNOME runs on the press; `backend` null for the session's own settings.
  GnomeCustomShortcut(std::string command, GSettingsBackend* backend = nullptr);
  ~GnomeCustomShortcut();
  GnomeCustomShortcut(const GnomeCustomShortcut&) = delete;
  GnomeCustomShortcut& operator=(const GnomeCustomShortcut&) = delete;

  /// Writes (or updates) the entry for `accelerator`: Bound; Taken when GNOME or another of the
  /// person's custom shortcuts uses it (nothing changes then); Invalid for an unknown key.
  ShortcutState write(const hotkey::Accelerator& accelerator);
  /// Takes the entry out of the list and clears it; the rest of the list keeps its order.
  void remove();

 private:
  bool used_by_gnome(const std::string& accelerator) const;
  GSettings* open(const char* schema, const char* path = nullptr) const;

  std::string command_;
  GSettingsBackend* backend_;
};

/// The shortcut as one of GNOME's custom shortcuts; focus is noted, taken and given back through
/// `windows` (the X11 keys: on GNOME the bar is an X11 window in both sessions).
std::unique_ptr<GlobalKeysX11> make_gnome_keys(std::unique_ptr<GlobalKeysX11> windows, std::string command);

}  // namespace zb::linux_platform
