#pragma once
// Start at log-in through the XDG autostart folder:
// $XDG_CONFIG_HOME/autostart/zibrel-toolbar.desktop, whose Exec runs this executable.
#include <memory>
#include <string>
#include <string_view>

#include "ports/services.hpp"

namespace zb::linux_platform {

inline constexpr std::string_view kAutostartFileName = "zibrel-toolbar.desktop";

/// The program path as the value of a desktop entry's Exec key: one double-quoted argument
/// with '"', '`', '$' and '\' escaped, then '%' doubled and the whole written by the string
/// escapes of desktop entry values (so a backslash becomes four).
std::string desktop_exec_value(std::string_view program_path);

/// The entry for the running executable (/proc/self/exe).
std::unique_ptr<Autostart> make_xdg_autostart();

/// The same for a given program path; lets tests use paths with awkward characters.
std::unique_ptr<Autostart> make_xdg_autostart_for(std::string program_path);

}  // namespace zb::linux_platform
