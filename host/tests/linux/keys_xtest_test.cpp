// The XTest key sender against a real X server (run under Xvfb: DISPLAY must be set).
#include "linux/desktop/keys_xtest.hpp"

#include <dirent.h>
#include <glib.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#undef Status

namespace zb::linux_platform {
namespace {

// A key event reduced to what the tests compare. X reports the modifier state from just before the
// event, so with_control is false on the press of Control itself and true on its release.
struct KeyEvent {
  bool press;
  KeySym sym;
  bool with_control;
  bool operator==(const KeyEvent&) const = default;
};

// A focused window of our own that records the key events it receives.
class Receiver {
 public:
  // Without a display the members stay unset, so callers check ok() before drain(). The window is
  // mapped and synced before it takes the focus, because X refuses focus to a window that is not
  // viewable.
  Receiver() : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(d_, w_, KeyPressMask | KeyReleaseMask);
    XMapWindow(d_, w_);
    XSync(d_, False);
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  ~Receiver() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  std::vector<KeyEvent> drain() {
    // The round trip brings in events the server has already produced; False keeps them in the
    // queue.
    XSync(d_, False);
    std::vector<KeyEvent> out;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != KeyPress && e.type != KeyRelease) continue;
      // Group 0, level 0 gives the unshifted keysym, whatever modifiers are held.
      out.push_back({e.type == KeyPress, XkbKeycodeToKeysym(d_, e.xkey.keycode, 0, 0),
                     (e.xkey.state & ControlMask) != 0});
    }
    return out;
  }

 private:
  Display* d_;
  Window w_ = 0;
};

// Dispatches what is ready on the default context without blocking, and stops at the first pass
// that dispatches nothing.
void run_pending_idles() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(XTestKeySender, SendsControlCombinationsAfterTheCallReturns) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  Receiver receiver;
  ASSERT_TRUE(receiver.ok());
  receiver.drain();
  auto sender = make_xtest_key_sender();
  struct Case {
    KeyAction action;
    KeySym key;
  };
  for (const Case& c : {Case{KeyAction::TaskView, XK_Tab}, Case{KeyAction::MinimizeAll, XK_Escape}}) {
    ASSERT_TRUE(sender->send(c.action).ok());
    EXPECT_TRUE(receiver.drain().empty()) << "nothing is sent before the main loop runs";
    run_pending_idles();
    const std::vector<KeyEvent> expected = {
        {true, XK_Control_L, false}, {true, c.key, true}, {false, c.key, true}, {false, XK_Control_L, true}};
    EXPECT_EQ(receiver.drain(), expected);
  }
}

// The count includes "." and ".." and the descriptor of the listing itself, so only a comparison
// of two counts means anything.
std::size_t open_descriptors() {
  std::size_t n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 0;
  while (readdir(dir)) ++n;
  closedir(dir);
  return n;
}

TEST(XTestKeySender, BurstSharesOneConnectionAndIsBounded) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  Receiver receiver;
  ASSERT_TRUE(receiver.ok());
  receiver.drain();
  auto sender = make_xtest_key_sender();
  // The first keystroke opens the connection (Xlib may open a file of its own the first time).
  ASSERT_TRUE(sender->send(KeyAction::TaskView).ok());
  // Taken after the first send, so the connection is already part of the baseline.
  const std::size_t connected = open_descriptors();
  std::vector<std::string> refusals;
  for (int i = 1; i < 40; ++i)
    if (const zb::Status st = sender->send(KeyAction::TaskView); !st) refusals.push_back(st.error());
  EXPECT_EQ(open_descriptors(), connected) << "one X connection for the whole burst";
  // One send above and 39 in the loop make 40; 16 are accepted and 24 refused.
  ASSERT_EQ(refusals.size(), 40u - 16u) << "16 keystrokes wait for the main loop, the rest is refused";
  for (const std::string& r : refusals) EXPECT_EQ(r, "trop de demandes en attente");

  run_pending_idles();
  std::size_t tabs = 0;
  // Each keystroke yields four events, but only its Tab press with Control held is counted.
  for (const KeyEvent& e : receiver.drain()) tabs += e.press && e.sym == XK_Tab && e.with_control;
  EXPECT_EQ(tabs, 16u);
  // Once sent, the room is back, on the same connection.
  ASSERT_TRUE(sender->send(KeyAction::MinimizeAll).ok());
  run_pending_idles();
  EXPECT_EQ(receiver.drain().size(), 4u);
  EXPECT_EQ(open_descriptors(), connected);
}

TEST(XTestKeySender, NoDisplayIsAnErrorAndNothingIsQueued) {
  const char* old = std::getenv("DISPLAY");
  // Copied, since setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("DISPLAY", ":9797", 1);
  const zb::Status st = make_xtest_key_sender()->send(KeyAction::TaskView);
  // Restored before the assertions, as a failing ASSERT returns at once and would leave later
  // tests with the wrong display.
  if (saved) ::setenv("DISPLAY", saved->c_str(), 1); else ::unsetenv("DISPLAY");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "affichage X indisponible");
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

}  // namespace
}  // namespace zb::linux_platform
