#include "linux/keys_xtest.hpp"

#include <glib.h>

#include <memory>
#include <string>

#include "result.hpp"

// Xlib defines Status, None, True and False as macros; included last so our own names stay
// intact, and Status is dropped once the X declarations are read.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace zb::linux_platform {
namespace {

constexpr const char* kNoDisplay = "affichage X indisponible";
constexpr const char* kNoXTest = "extension XTest indisponible";

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

/// One keystroke waiting for the main loop: the connection it goes through and the key.
struct PendingKeystroke {
  DisplayPtr display;
  KeySym key;
};

void press_with_control(Display* d, KeySym key) {
  const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(d, key);
  // A keymap without one of the keys cannot make the combination; nothing is sent then.
  if (control == 0 || code == 0) return;
  XTestFakeKeyEvent(d, control, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XTestFakeKeyEvent(d, control, False, CurrentTime);
  XSync(d, False);
}

gboolean send_pending(gpointer data) {
  auto* pending = static_cast<PendingKeystroke*>(data);
  press_with_control(pending->display.get(), pending->key);
  return G_SOURCE_REMOVE;
}

void drop_pending(gpointer data) { std::unique_ptr<PendingKeystroke>(static_cast<PendingKeystroke*>(data)); }

class XTestKeySender : public KeySender {
 public:
  zb::Status send(KeyAction action) override {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) return make_error(kNoDisplay);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor))
      return make_error(kNoXTest);

    const KeySym key = action == KeyAction::TaskView ? XK_Tab : XK_Escape;
    // Sent from an idle callback: the command answers first, and the keys go to whatever has the
    // focus by then. The connection is the sender's own, so GTK's is never shared.
    auto pending = std::make_unique<PendingKeystroke>(PendingKeystroke{std::move(display), key});
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, send_pending, pending.release(), drop_pending);
    return {};
  }
};

}  // namespace

std::unique_ptr<KeySender> make_xtest_key_sender() { return std::make_unique<XTestKeySender>(); }

}  // namespace zb::linux_platform
