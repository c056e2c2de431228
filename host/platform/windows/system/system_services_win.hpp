#pragma once
// The system services behind the commands, done the Windows way: PowerShell's Start-Process
// for programs, the shell's default action for web addresses, PowerShell's System.Drawing for
// icons, the processor times and memory figures of the kernel, reg.exe for the Run value.
#include <memory>
#include <string>

#include "ports/services.hpp"

namespace zb::windows_platform {

/// The script "open_app" hands to PowerShell for an allowed name.
std::string start_process_script(const std::string& app_name);
/// The icon script for a validated name and the temporary PNG path: every "'" doubled.
std::string icon_script(const std::string& app_name, const std::string& png_path);
/// "zb-icon-<pid>-<nanoseconds since 1970 modulo 2^32>.png" in the user's temporary folder.
Result<std::string> icon_temp_path();

/// Starts "powershell.exe -NoProfile -Command <script>" without a console window and without
/// waiting; the error is the system error text when it cannot be started.
Status run_powershell(const std::string& script);

std::unique_ptr<AppLauncher> make_powershell_launcher();
std::unique_ptr<UrlOpener> make_shell_url_opener();
std::unique_ptr<IconSource> make_powershell_icon_source();
std::unique_ptr<StatsSource> make_kernel_stats_source();
/// The current user's Run value "ZibrelToolbar" through reg.exe.
std::unique_ptr<Autostart> make_reg_autostart();
/// bar_pos.txt and its kin under the roaming application-data folder, replaced atomically.
std::unique_ptr<ConfigFiles> make_roaming_config_files(std::string app_identifier);

}  // namespace zb::windows_platform
