#pragma once
// The two fixed keystrokes as synthetic X key events (XTest), so no helper program is started.
#include <memory>

#include "ports/keys.hpp"

namespace zb::linux_platform {

/// Opens one X display connection of its own at the first send (an error text when there is
/// none) and keeps it; sends the keys from the default GLib main context once the current command
/// has answered, and refuses a keystroke while 16 are still waiting for it.
std::unique_ptr<KeySender> make_xtest_key_sender();

}  // namespace zb::linux_platform
