#include "linux/desktop/keys_xtest.hpp"

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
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
// Keystrokes waiting for the main loop beyond this are refused: a page cannot queue a flood.
constexpr std::size_t kMaxPendingKeystrokes = 16;

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

void press_with_control(Display* d, KeySym key) {
  const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(d, key);
  // A keymap without one of the keys cannot make the combination; nothing is sent then.
  if (control == 0 || code == 0) return;
  XTestFakeKeyEvent(d, control, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XTestFakeKeyEvent(d, control, False, CurrentTime);
}

class XTestKeySender : public KeySender {
 public:
  ~XTestKeySender() override {
    if (source_) g_source_remove(source_);
  }

  zb::Status send(KeyAction action) override {
    // One connection of the sender's own, opened at the first keystroke and kept: GTK's is never
    // shared, and a burst of keystrokes never opens a connection each.
    if (!display_) {
      DisplayPtr display(XOpenDisplay(nullptr));
      if (!display) return make_error(kNoDisplay);
      int event_base = 0, error_base = 0, major = 0, minor = 0;
      if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor))
        return make_error(kNoXTest);
      display_ = std::move(display);
    }
    if (pending_.size() >= kMaxPendingKeystrokes) return make_error(std::string(kTooManyPending));
    pending_.push_back(action == KeyAction::TaskView ? XK_Tab : XK_Escape);
    // Sent from an idle callback: the command answers first, and the keys go to whatever has the
    // focus by then.
    if (!source_) source_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &XTestKeySender::send_pending, this, nullptr);
    return {};
  }

 private:
  static gboolean send_pending(gpointer data) {
    auto* self = static_cast<XTestKeySender*>(data);
    self->source_ = 0;
    for (const KeySym key : self->pending_) press_with_control(self->display_.get(), key);
    self->pending_.clear();
    XSync(self->display_.get(), False);
    return G_SOURCE_REMOVE;
  }

  DisplayPtr display_;
  std::vector<KeySym> pending_;
  guint source_ = 0;
};

}  // namespace

std::unique_ptr<KeySender> make_xtest_key_sender() { return std::make_unique<XTestKeySender>(); }

}  // namespace zb::linux_platform
