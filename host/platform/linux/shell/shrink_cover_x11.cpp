#include "linux/shell/shrink_cover_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace zb::linux_platform {
namespace {

// The most the cover stays, whatever the page does: a page that never answers (its process gone
// or stopped) must not leave an old picture of the strip on screen.
constexpr guint kLongestCoverMs = 1000;

// Two frames of the page: the first laid out at the new size is painted and handed to the
// program by the time the second is asked for.
constexpr const char* kTwoFrames =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

Display* xdisplay_of(GdkWindow* window) { return gdk_x11_display_get_xdisplay(gdk_window_get_display(window)); }

}  // namespace

std::unique_ptr<ShrinkCover> ShrinkCover::make(GtkWindow* window, WebKitWebView* view) {
  if (!window || !view || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return nullptr;
  return std::unique_ptr<ShrinkCover>(new ShrinkCover(window, view));
}

void ShrinkCover::arm() {
  if (cover_) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = xdisplay_of(gdk);
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes bar{};
  if (XGetWindowAttributes(x, gdk_x11_window_get_xid(gdk), &bar) == 0) {
    gdk_x11_display_error_trap_pop_ignored(display);
    return;
  }
  // Unmanaged (no window manager frames, moves or focuses it), in the bar window's visual so
  // that a copy of its pixels can be its background as it stands.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = None;
  attributes.colormap = bar.colormap;
  attributes.border_pixel = 0;
  const Window made = XCreateWindow(x, bar.root, 0, 0, 1, 1, 0, bar.depth, InputOutput, bar.visual,
                                    CWOverrideRedirect | CWBackPixmap | CWColormap | CWBorderPixel, &attributes);
  // Nothing to see and nothing to click until it covers: a click goes to what lies below, even
  // while it covers.
  XShapeCombineRectangles(x, made, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XShapeCombineRectangles(x, made, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XMapWindow(x, made);
  XFlush(x);
  if (gdk_x11_display_error_trap_pop(display) != 0) return;
  cover_ = made;
  depth_ = bar.depth;
  visual_ = bar.visual;
}

void ShrinkCover::cover(GdkRectangle next) {
  uncover();
  arm();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!cover_ || !gdk || !GDK_IS_X11_WINDOW(gdk) || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = xdisplay_of(gdk);
  const Window own = gdk_x11_window_get_xid(gdk);
  const int scale = gdk_window_get_scale_factor(gdk);

  gdk_x11_display_error_trap_push(display);
  XWindowAttributes now{};
  int left = 0, top = 0;
  Window child = 0;
  const bool known = XGetWindowAttributes(x, own, &now) != 0 && now.map_state == IsViewable &&
                     XTranslateCoordinates(x, own, now.root, 0, 0, &left, &top, &child) != 0;
  if (gdk_x11_display_error_trap_pop(display) != 0 || !known) return;
  if (now.depth != depth_ || now.visual != visual_) return;

  // The X server's own pixels, against what is asked in GDK's logical ones.
  const int next_left = next.x * scale, next_top = next.y * scale;
  const int next_right = next_left + next.width * scale, next_bottom = next_top + next.height * scale;
  if (next_top <= top) return;
  const int keep_left = std::max(left, next_left), keep_top = std::max(top, next_top);
  const int keep_right = std::min(left + now.width, next_right), keep_bottom = std::min(top + now.height, next_bottom);
  if (keep_right <= keep_left || keep_bottom <= keep_top) return;
  const unsigned width = static_cast<unsigned>(keep_right - keep_left);
  const unsigned height = static_cast<unsigned>(keep_bottom - keep_top);

  gdk_x11_display_error_trap_push(display);
  // The pixels as they are now, the page's own views inside the window included.
  const Pixmap picture = XCreatePixmap(x, own, width, height, static_cast<unsigned>(now.depth));
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  values.graphics_exposures = False;
  GC gc = XCreateGC(x, picture, GCSubwindowMode | GCGraphicsExposures, &values);
  XCopyArea(x, own, picture, gc, keep_left - left, keep_top - top, width, height, 0, 0);
  XFreeGC(x, gc);
  XSetWindowBackgroundPixmap(x, cover_, picture);
  XFreePixmap(x, picture);  // the window keeps its background
  XMoveResizeWindow(x, cover_, keep_left, keep_top, width, height);
  XShapeCombineMask(x, cover_, ShapeBounding, 0, 0, None, ShapeSet);
  XRaiseWindow(x, cover_);
  XClearWindow(x, cover_);
  XFlush(x);
  if (gdk_x11_display_error_trap_pop(display) != 0) return;

  covering_ = true;
  next_height_ = next.height;
  allocated_handler_ = g_signal_connect(
      view_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer self) {
        static_cast<ShrinkCover*>(self)->view_allocated(allocation->height);
      }),
      this);
  limit_source_ = g_timeout_add(
      kLongestCoverMs,
      +[](gpointer self) -> gboolean {
        auto* held = static_cast<ShrinkCover*>(self);
        held->limit_source_ = 0;
        held->uncover();
        return G_SOURCE_REMOVE;
      },
      this);
}

ShrinkCover::~ShrinkCover() {
  uncover();
  if (!cover_) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  gdk_x11_display_error_trap_push(display);
  XDestroyWindow(gdk_x11_display_get_xdisplay(display), cover_);
  gdk_x11_display_error_trap_pop_ignored(display);
}

// The view laid out at the window's new size: the page is asked for two frames from then on,
// after the new size has reached it (the same channel, in order).
void ShrinkCover::view_allocated(int height) {
  if (height != next_height_ || pending_ || !covering_) return;
  g_signal_handler_disconnect(view_, allocated_handler_);
  allocated_handler_ = 0;
  pending_ = g_cancellable_new();
  webkit_web_view_call_async_javascript_function(
      view_, kTwoFrames, -1, nullptr, nullptr, nullptr, pending_,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        // Cancelled: the cover, and `self` with it, is gone.
        if (!cancelled) static_cast<ShrinkCover*>(self)->page_painted();
      },
      this);
}

// The page's frame at the new size is with the program: once the window has drawn it, the cover
// goes (after the window's drawing, on the same connection, so the server paints that first).
void ShrinkCover::page_painted() {
  g_clear_object(&pending_);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  clock_ = gdk ? gdk_window_get_frame_clock(gdk) : nullptr;
  if (!clock_) {
    uncover();
    return;
  }
  g_object_ref(clock_);
  after_paint_handler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                            static_cast<ShrinkCover*>(self)->uncover();
                                          }),
                                          this);
  gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void ShrinkCover::uncover() {
  if (allocated_handler_) g_signal_handler_disconnect(view_, allocated_handler_);
  allocated_handler_ = 0;
  if (after_paint_handler_) g_signal_handler_disconnect(clock_, after_paint_handler_);
  after_paint_handler_ = 0;
  g_clear_object(&clock_);
  if (limit_source_) g_source_remove(limit_source_);
  limit_source_ = 0;
  if (pending_) {
    g_cancellable_cancel(pending_);
    g_clear_object(&pending_);
  }
  if (!covering_) return;
  covering_ = false;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  Display* x = gdk_x11_display_get_xdisplay(display);
  gdk_x11_display_error_trap_push(display);
  XShapeCombineRectangles(x, cover_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XFlush(x);
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace zb::linux_platform
