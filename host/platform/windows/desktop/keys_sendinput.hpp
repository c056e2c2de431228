#pragma once
// Ctrl+Tab and Ctrl+Esc as real key events, injected with SendInput.
#include <memory>

#include "ports/keys.hpp"

namespace zb::windows_platform {

std::unique_ptr<KeySender> make_sendinput_key_sender();

}  // namespace zb::windows_platform
