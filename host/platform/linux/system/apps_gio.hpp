#pragma once
// Installed applications through GIO's desktop application support: its ranked search, its
// rules of what the desktop shows, its change monitor and its launcher.
#include <memory>
#include <string>

#include "ports/apps.hpp"

namespace zb::linux_platform {

struct InstalledAppsOptions {
  /// The desktop's icon theme, read by the caller on the GTK thread; empty: hicolor only.
  std::string icon_theme;
  int icon_size = 32;
};

/// Create on the GTK thread: GIO reports changes to the thread that asks for its monitor.
/// Searches and launches are then safe from one worker thread at a time (they take a lock).
std::unique_ptr<InstalledApps> make_gio_installed_apps(InstalledAppsOptions options = {});

}  // namespace zb::linux_platform
