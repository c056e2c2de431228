// A second X client for the end-to-end tests: holds a passive grab of one key combination on
// the root window, as another program with a global shortcut would, until its input closes.
// Usage: zb-hold-key-grab KEYSYM [ctrl] [alt] [shift] [super]; prints "held" once the grab is in.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
int failed = 0;
int on_error(Display*, XErrorEvent*) {
  failed = 1;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s KEYSYM [ctrl] [alt] [shift] [super]\n", argv[0]);
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  unsigned int mods = 0;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "ctrl")) mods |= ControlMask;
    else if (!std::strcmp(argv[i], "alt")) mods |= Mod1Mask;
    else if (!std::strcmp(argv[i], "shift")) mods |= ShiftMask;
    else if (!std::strcmp(argv[i], "super")) mods |= Mod4Mask;
  }
  const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(argv[1]));
  if (code == 0) {
    std::fprintf(stderr, "no key %s\n", argv[1]);
    return 1;
  }
  XSetErrorHandler(on_error);
  XGrabKey(x, code, mods, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
  XSync(x, False);
  if (failed) {
    std::fprintf(stderr, "grab refused\n");
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  XCloseDisplay(x);
  return 0;
}
