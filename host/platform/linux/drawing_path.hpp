#pragma once
// Which of WebKit's two ways of drawing a page a view uses, switched as the page needs.
//
// The software path keeps the page in one backing store in the web process and costs no
// compositor: the web process then holds about a quarter of the memory it holds composited (no
// layer tree, no GL heaps) and spends no processor time compositing frames in software. Its
// backing store is never cleared, though: where the page is see-through each frame piles up
// over the last (a translucent bar turns opaque, a shrunk panel leaves its old rows behind), and
// a window that changes size shows nothing (black without a compositing manager) until the page
// has painted the whole new size. The compositor draws every frame afresh and keeps the last
// frame up until the next is ready. So a view is composited while its page is see-through and
// around each change of its window's size, and goes back to the software path once its page is
// opaque and its window has kept one size for a while.
#include <webkit2/webkit2.h>

namespace zb::linux_platform {

class DrawingPath {
 public:
  /// How long an opaque page's window keeps its size before the view leaves the compositor: past
  /// the window manager's answer to a resize and a panel's opening animation.
  static constexpr guint kSettleMillis = 3000;

  explicit DrawingPath(WebKitWebView* view);
  ~DrawingPath();
  DrawingPath(const DrawingPath&) = delete;
  DrawingPath& operator=(const DrawingPath&) = delete;

  /// The page named a see-through (true) or opaque (false) window colour.
  void page_see_through(bool on);
  /// The window is about to change size.
  void resizing();
  /// The view is going away.
  void forget();

 private:
  void composite();
  void settle_later();
  static gboolean on_settled(gpointer self);

  WebKitWebView* view_;
  bool see_through_ = false;
  guint settle_source_ = 0;
};

}  // namespace zb::linux_platform
