#pragma once
// What stays of the bar's window while its top edge comes down (the results panel closing above a
// bar at the bottom edge), held on screen until the page has painted the smaller window.
//
// Such a window manager shrinks its frame from the top before the program hears of the new size,
// and the X server keeps none of the window's pixels through that: neither bit nor window gravity,
// nor a background in the page's colour survive it, and the strip shows black until WebKit has
// painted the new size (20 to 60 ms, longer when the machine is busy). A copy of those pixels in
// an override-redirect window of its own, above the bar and letting every click through, is what
// the screen shows meanwhile.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace zb::linux_platform {

class ShrinkCover {
 public:
  /// Nothing on a display other than X11.
  static std::unique_ptr<ShrinkCover> make(GtkWindow* window, WebKitWebView* view);
  ~ShrinkCover();
  ShrinkCover(const ShrinkCover&) = delete;
  ShrinkCover& operator=(const ShrinkCover&) = delete;

  /// Covers the part of the window's current area that stays in `next` (GDK's logical
  /// coordinates on the root window), when `next` keeps less than the window's top, until the
  /// page has painted the window at its new size. Nothing while the window is not on screen, or
  /// when its top stays where it is (the X server keeps the top-left pixels itself then).
  void cover(GdkRectangle next);
  /// Shows what lies below the cover again, the window's own pixels or the desktop.
  void uncover();

 private:
  ShrinkCover(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}
  // Makes the cover's window, shown but with nothing to show, at the window's first placement: a
  // compositing manager may wait a while before it paints a window newly mapped, so the one
  // that covers must already be there when the window shrinks.
  void arm();
  void view_allocated(int height);
  void page_painted();

  GtkWindow* window_;
  WebKitWebView* view_;
  unsigned long cover_ = 0;  // the X window, once armed
  int depth_ = 0;            // its depth and visual, the bar window's when it was made
  void* visual_ = nullptr;
  bool covering_ = false;
  int next_height_ = 0;  // the view's height, in GDK's logical pixels, once the window has shrunk
  gulong allocated_handler_ = 0;
  gulong after_paint_handler_ = 0;
  GdkFrameClock* clock_ = nullptr;
  guint limit_source_ = 0;
  GCancellable* pending_ = nullptr;  // the page's answer awaited
};

}  // namespace zb::linux_platform
