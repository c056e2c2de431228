// An X client for the end-to-end tests: reads regions of the screen itself (the root window,
// which a compositing manager paints) at a steady pace, and prints for each reading how many
// pixels of each region are pure black. A dump of one window shows that window's own pixmap
// under a compositing manager, not what a person sees there; this shows the latter, fast
// enough to catch a single frame (a reading of a few thin regions takes about a millisecond,
// where a dump of the whole screen takes a second on a loaded machine).
// Usage: zb-screen-samples MILLISECONDS INTERVAL_MS X,Y,W,H...
// Prints one line a reading: its time in ms from the start, then the count for each region.
// The regions of one reading are read with the server grabbed, so they show one moment.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Area {
  int x, y, width, height;
};

bool parse_area(const char* text, Area& r) {
  char tail = 0;
  return std::sscanf(text, "%d,%d,%d,%d%c", &r.x, &r.y, &r.width, &r.height, &tail) == 4 && r.width > 0 &&
         r.height > 0;
}

bool parse_ms(const char* text, long& ms) {
  char tail = 0;
  return std::sscanf(text, "%ld%c", &ms, &tail) == 1 && ms > 0;
}

int failed = 0;
int on_error(Display*, XErrorEvent*) {
  failed = 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long duration = 0, interval = 0;
  std::vector<Area> regions;
  bool usage_ok = argc >= 4 && parse_ms(argv[1], duration) && parse_ms(argv[2], interval);
  for (int i = 3; usage_ok && i < argc; ++i) {
    Area r{};
    usage_ok = parse_area(argv[i], r);
    regions.push_back(r);
  }
  if (!usage_ok) {
    std::fprintf(stderr, "usage: %s MILLISECONDS INTERVAL_MS X,Y,W,H...\n", argv[0]);
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  XSetErrorHandler(on_error);
  const Window root = DefaultRootWindow(x);
  const int screen_width = DisplayWidth(x, DefaultScreen(x));
  const int screen_height = DisplayHeight(x, DefaultScreen(x));
  for (const Area& r : regions) {
    if (r.x < 0 || r.y < 0 || r.x + r.width > screen_width || r.y + r.height > screen_height) {
      std::fprintf(stderr, "region %d,%d,%d,%d lies outside the %dx%d screen\n", r.x, r.y, r.width, r.height,
                   screen_width, screen_height);
      return 2;
    }
  }
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const auto end = start + std::chrono::milliseconds(duration);
  for (auto next = start; next < end; next += std::chrono::milliseconds(interval)) {
    std::this_thread::sleep_until(next);
    const auto at = clock::now();
    std::string line = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
    XGrabServer(x);
    std::vector<XImage*> images;
    for (const Area& r : regions) images.push_back(XGetImage(x, root, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap));
    XUngrabServer(x);
    XFlush(x);
    for (XImage* image : images) {
      if (!image) {
        std::fprintf(stderr, "the screen could not be read\n");
        return 1;
      }
      long black = 0;
      for (int row = 0; row < image->height; ++row)
        for (int col = 0; col < image->width; ++col)
          if ((XGetPixel(image, col, row) & 0xffffff) == 0) ++black;
      line += " " + std::to_string(black);
      XDestroyImage(image);
    }
    std::printf("%s\n", line.c_str());
    // A late reading is not made up for: the next one comes a whole interval after this one.
    if (clock::now() > next + std::chrono::milliseconds(interval)) next = clock::now() - std::chrono::milliseconds(interval);
  }
  std::fflush(stdout);
  XCloseDisplay(x);
  return failed;
}
