#pragma once
// Program icons on Linux: the program's desktop entry names its icon, which is looked up in
// the icon themes by the XDG icon theme rules and rendered to a 32-pixel PNG.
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

/// Safe to use off the GTK thread: it reads theme folders and desktop entries itself (GTK's
/// icon theme object may only be used on the GTK thread) and renders with GdkPixbuf. Nothing
/// is cached, so newly installed programs are found at once.
std::unique_ptr<IconSource> make_linux_icon_source(IconSourceOptions options = {});

}  // namespace zb::linux_platform
