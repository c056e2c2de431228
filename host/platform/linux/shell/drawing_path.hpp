#pragma once
// Which of WebKit's two ways of drawing a page a view uses, switched as the page needs.
//
// The software path keeps the page in one backing store in the web process and costs no
// compositor: the web process then holds about a quarter of the memory it holds composited (no
// layer tree, no GL heaps) and spends no processor time compositing frames in software. Its
// backing store is never cleared, though: where the page is see-through each frame piles up
// over the last (a translucent bar turns opaque, a shrunk panel leaves its old rows behind). The
// compositor draws every frame afresh. So a view is composited while its page is see-through,
// and goes back to the software path once its page has been opaque for a while.
#include <webkit2/webkit2.h>

namespace zb::linux_platform {

class DrawingPath {
 public:
  /// How long a page stays opaque before its view leaves the compositor: a panel that closes
  /// and opens again within it does not pay for two switches.
  static constexpr guint kSettleMillis = 3000;

  explicit DrawingPath(WebKitWebView* view);
  ~DrawingPath();
  DrawingPath(const DrawingPath&) = delete;
  DrawingPath& operator=(const DrawingPath&) = delete;

  /// The page named a see-through (true) or opaque (false) window colour.
  void page_see_through(bool on);

 private:
  void cancel_settle();
  void composite();
  void settle_later();
  static gboolean on_settled(gpointer self);

  WebKitWebView* view_;
  bool see_through_ = false;
  guint settle_source_ = 0;
};

}  // namespace zb::linux_platform
