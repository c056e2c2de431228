#pragma once
// XDG base directories of the current user, and the program's own folders in them.
#include <string>

#include "result.hpp"

namespace zb::linux_platform {

/// $XDG_<KIND>_HOME, else $HOME + fallback (e.g. "/.local/share"); empty when there is no home.
std::string xdg_home(const char* env_name, const char* home_fallback);

/// Makes the absolute folder `dir` and each missing folder above it readable by its owner alone
/// (0700), and takes group and other rights off `dir` itself when it exists already with them:
/// what the program keeps (page settings, history, caches) is for the person only.
Status make_private_dirs(const std::string& dir);

}  // namespace zb::linux_platform
