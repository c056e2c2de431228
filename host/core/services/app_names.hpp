#pragma once
// Which program names the page may send: the character rule shared by "open_app" and
// "app_icon", and the allow-list that only "open_app" consults.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zb::services {

inline constexpr std::string_view kInvalidApp = "application invalide";
inline constexpr std::string_view kAppNotAllowed = "application non autorisée";

/// The only programs "open_app" starts, lower case, each with its extension.
inline constexpr std::array<std::string_view, 38> ALLOWED_APPS = {
    "cmd.exe",       "powershell.exe", "calc.exe",      "notepad.exe",  "snippingtool.exe", "explorer.exe",
    "taskmgr.exe",   "control.exe",    "mspaint.exe",   "cleanmgr.exe", "charmap.exe",      "osk.exe",
    "magnify.exe",   "chrome.exe",     "msedge.exe",    "firefox.exe",  "brave.exe",        "opera.exe",
    "vivaldi.exe",   "winword.exe",    "excel.exe",     "powerpnt.exe", "outlook.exe",      "onenote.exe",
    "notepad++.exe", "spotify.exe",    "discord.exe",   "slack.exe",    "zoom.exe",         "teams.exe",
    "telegram.exe",  "whatsapp.exe",   "vlc.exe",       "potplayer.exe", "obs64.exe",       "code.exe",
    "code.cmd",      "wt.exe"};

/// The name trimmed of Unicode White_Space, if it is 1 to 64 bytes of ASCII letters, digits,
/// blank, "+", "-", "." and "_" (so it can hold no quote, path separator or drive colon).
std::optional<std::string> validate_app_name(std::string_view raw);

/// "A" to "Z" turned into "a" to "z"; every other byte unchanged.
std::string ascii_lower(std::string_view s);

/// Whether the lower-cased name equals an entry of `ALLOWED_APPS` exactly.
bool is_allowed_app(std::string_view name);

}  // namespace zb::services
