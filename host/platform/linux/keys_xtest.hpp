#pragma once
// The two fixed keystrokes as synthetic X key events (XTest), so no helper program is started.
#include <memory>

#include "ports/keys.hpp"

namespace zb::linux_platform {

/// Opens its own X display connection at each send (an error text when there is none) and
/// sends the keys from the default GLib main context once the current command has answered.
std::unique_ptr<KeySender> make_xtest_key_sender();

}  // namespace zb::linux_platform
