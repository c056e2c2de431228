#pragma once
// Program icons on Linux: the program's installed application entry (through GIO) names its
// icon, which is looked up in the icon themes by the XDG icon theme rules and rendered to a
// 32-pixel PNG. Only regular PNG, SVG and XPM files of at most 8 MiB that declare at most
// 4096 x 4096 pixels are decoded.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "ports/services.hpp"

namespace zb::linux_platform {

struct IconSourceOptions {
  /// The desktop's icon theme, read by the caller on the GTK thread ("gtk-icon-theme-name");
  /// empty: Adwaita, then hicolor.
  std::string icon_theme;
  unsigned size = 32;
};

/// Safe to use off the GTK thread: it reads theme folders itself (GTK's icon theme object may
/// only be used on the GTK thread) and renders with GdkPixbuf. Nothing of its own is cached;
/// GIO's list of installed applications follows changes of their folders.
std::unique_ptr<IconSource> make_linux_icon_source(IconSourceOptions options = {});

/// A GIcon (a themed icon's first name found in the themes, or a local file icon) as the
/// PNG data URL "app_icon" answers, with the same checks; off the GTK thread too. The error
/// is "icône introuvable".
Result<std::string> icon_data_url_for_gicon(GIcon* icon, const IconSourceOptions& options);

/// The same for a themed icon name or an absolute icon file path.
Result<std::string> icon_data_url_for_name(const std::string& icon_name, const IconSourceOptions& options);

}  // namespace zb::linux_platform
