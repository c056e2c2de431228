#pragma once
// The keystroke commands under native Wayland: a Wayland client cannot send keys to other
// programs (there is no counterpart of XTest open to ordinary clients), and XTest through
// XWayland would reach only the X programs, so every keystroke is refused with a clear text.
#include <memory>

#include "ports/keys.hpp"

namespace zb::linux_platform {

inline constexpr const char* kNoKeystrokesOnWayland = "les frappes clavier simulées ne sont pas disponibles sous Wayland";

std::unique_ptr<KeySender> make_wayland_key_sender();

}  // namespace zb::linux_platform
