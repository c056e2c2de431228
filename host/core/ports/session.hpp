#pragma once
// The desktop session's own actions: lock the screen, log out, suspend, restart, shut down.
#include <vector>

#include "result.hpp"

namespace zb {

enum class SessionAction { Lock, LogOut, Suspend, Restart, ShutDown };

class SessionControl {
 public:
  virtual ~SessionControl() = default;
  /// The actions the session's services offer now, in the enum's order; none where nothing
  /// answers (no session manager, no logind).
  virtual std::vector<SessionAction> offered() = 0;
  /// Asks the service that offers the action to carry it out; an action not offered is
  /// refused with `services::kSessionActionNotOffered`. Log out, restart and shut down are
  /// never carried out on the caller's word alone: they go to the desktop's own question, or
  /// to one of the host's that no page can answer, and happen only on the person's yes there.
  virtual Status perform(SessionAction action) = 0;
};

}  // namespace zb
