#pragma once
// Whether WebKitGTK's web process sandbox (bubblewrap) can run on this system.
#include <optional>
#include <string>

namespace zb::linux_platform {

/// Nothing when the sandbox can run here; otherwise why not, in a few words for the log.
/// Starts bubblewrap once to find out, so call it once at start.
std::optional<std::string> web_sandbox_unavailable_reason();

}  // namespace zb::linux_platform
