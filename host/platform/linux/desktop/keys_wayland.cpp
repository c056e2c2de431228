/*
 * Supplies a key sender that ignores the requested action, keeps no state and answers each send
 * with the same error.
 */
#include "linux/desktop/keys_wayland.hpp"

#include <string>

namespace zb::linux_platform {
namespace {

class WaylandKeySender : public KeySender {
 public:
  Status send(KeyAction) override { return make_error(std::string(kNoKeystrokesOnWayland)); }
};

}  // namespace

std::unique_ptr<KeySender> make_wayland_key_sender() { return std::make_unique<WaylandKeySender>(); }

}  // namespace zb::linux_platform
