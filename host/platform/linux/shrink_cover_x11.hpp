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
  /// A cover over the part of `window`'s current area that stays in `next` (GDK's logical
  /// coordinates on the root window), when `next` keeps less than the window's top: nothing on a
  /// display other than X11, for a window not on screen, or when the top stays where it is (the X
  /// server keeps the top-left pixels itself then).
  static std::unique_ptr<ShrinkCover> over(GtkWindow* window, WebKitWebView* view, GdkRectangle next);
  ~ShrinkCover();
  ShrinkCover(const ShrinkCover&) = delete;
  ShrinkCover& operator=(const ShrinkCover&) = delete;

  /// Whether the cover is still on screen.
  bool shown() const { return cover_ != 0; }

 private:
  ShrinkCover(GtkWindow* window, WebKitWebView* view, unsigned long cover, int next_height);
  void view_allocated(int height);
  void page_painted();
  void remove();

  GtkWindow* window_;
  WebKitWebView* view_;
  unsigned long cover_;  // the X window
  int next_height_;      // the view's height, in GDK's logical pixels, once the window has shrunk
  gulong allocated_handler_ = 0;
  gulong after_paint_handler_ = 0;
  GdkFrameClock* clock_ = nullptr;
  guint limit_source_ = 0;
  GCancellable* pending_ = nullptr;  // the page's answer awaited
};

}  // namespace zb::linux_platform
