#pragma once
// Program icons on Linux: the program's installed application entry (through GIO) names its
// icon, which GTK's icon theme finds by the icon theme rules, and which is rendered to a
// 32-pixel PNG. Only regular PNG, SVG and XPM files of at most 8 MiB that declare at most
// 4096 x 4096 pixels are decoded, and no XPM file from the user's own folders.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "ports/services.hpp"

namespace zb::linux_platform {

struct IconSourceOptions {
  /// The icon theme to look in by name; empty: the desktop's, as GTK follows it.
  std::string icon_theme;
  unsigned size = 32;
};

/// Meant for a thread other than GTK's: the theme lookup is handed to the GTK thread (GTK's
/// icon theme may only be used there) while the file is read and decoded with GdkPixbuf on the
/// caller's. On the GTK thread itself the lookup runs at once. A lookup waits for a running GTK
/// loop. Nothing of its own is cached; GTK's icon theme and GIO's list of installed
/// applications follow changes of their folders.
std::unique_ptr<IconSource> make_linux_icon_source(IconSourceOptions options = {});

/// A GIcon (a themed icon's first name found in the themes, or a local file icon) as the
/// PNG data URL "app_icon" answers, with the same checks and threads. The error is
/// "icône introuvable".
Result<std::string> icon_data_url_for_gicon(GIcon* icon, const IconSourceOptions& options);

/// The same for a themed icon name or an absolute icon file path.
Result<std::string> icon_data_url_for_name(const std::string& icon_name, const IconSourceOptions& options);

}  // namespace zb::linux_platform
