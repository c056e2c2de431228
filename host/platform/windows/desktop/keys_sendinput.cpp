/*
 * Injects Ctrl+Tab or Ctrl+Esc as keyboard input for the system to route. send only picks the
 * second key and starts a detached thread, so its success says nothing about the events' delivery.
 */
#include "windows/desktop/keys_sendinput.hpp"

#include <windows.h>

#include <thread>

#include "windows/system/win_text.hpp"

namespace zb::windows_platform {
namespace {

INPUT key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

class SendInputKeys final : public KeySender {
 public:
  Status send(KeyAction action) override {
    const WORD second = action == KeyAction::TaskView ? VK_TAB : VK_ESCAPE;
    // After the answer, as the command promises: the page's click has been released by then.
    std::thread([second] {
      // Ctrl goes down first and up last; a single SendInput call keeps other input from slipping
      // between the four events.
      INPUT keys[4] = {key(VK_CONTROL, false), key(second, false), key(second, true), key(VK_CONTROL, true)};
      SendInput(4, keys, sizeof(INPUT));
    }).detach();
    return {};
  }
};

}  // namespace

std::unique_ptr<KeySender> make_sendinput_key_sender() { return std::make_unique<SendInputKeys>(); }

}  // namespace zb::windows_platform
