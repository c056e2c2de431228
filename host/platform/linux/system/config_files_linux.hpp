#pragma once
// The per-user configuration directory under the XDG rules and atomic replacement of its files.
#include <memory>

#include "ports/files.hpp"

namespace zb::linux_platform {

/// $XDG_CONFIG_HOME/com.zibrel.toolbar (default ~/.config/com.zibrel.toolbar), read from the
/// environment at every call.
std::unique_ptr<ConfigFiles> make_linux_config_files();

}  // namespace zb::linux_platform
