#pragma once
// The installed application behind another program's window, by the name the window gives its
// program (X11: WM_CLASS's instance and class; Wayland: the app id), for the window rows' icons.
#include <string>

namespace zb::linux_platform {

/// The icon, as a PNG data URL at the rows' size, of the desktop entry whose StartupWMClass is
/// one of the names, else of the entry named after one of them ("xterm.desktop",
/// "org.example.Foo.desktop" for "Foo"), without regard to case; empty when none is installed.
/// Reads every entry: not on the user-interface thread.
std::string window_program_icon(const std::string& instance, const std::string& program);

}  // namespace zb::linux_platform
