#pragma once
// Synthetic keystrokes; the Linux side uses XTest, a Windows backend its own way.
#include "result.hpp"

namespace zb {

/// Keystrokes sent to whatever has the focus.
enum class KeyAction { TaskView, MinimizeAll };

class KeySender {
 public:
  virtual ~KeySender() = default;
  /// Starts the sending and returns; the keystroke arrives after the answer.
  virtual Status send(KeyAction action) = 0;
};

}  // namespace zb
