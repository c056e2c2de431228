#pragma once
// XDG base directories of the current user.
#include <string>

namespace zb::linux_platform {

/// $XDG_<KIND>_HOME, else $HOME + fallback (e.g. "/.local/share"); empty when there is no home.
std::string xdg_home(const char* env_name, const char* home_fallback);

}  // namespace zb::linux_platform
