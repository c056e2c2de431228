#include "linux/shell/gtk_window_handle.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "linux/shell/x11_window_state.hpp"

namespace zb::linux_platform {
namespace {

int to_pixels(double v) { return static_cast<int>(std::lround(v)); }

// X11 carries window coordinates as signed 16-bit numbers and sizes as unsigned 16-bit ones:
// a larger value would wrap to the other side of the screen, so it is held at the limit.
constexpr double kMinCoordinate = -32768;
constexpr double kMaxCoordinate = 32767;

int to_coordinate(double v, int scale) {
  return to_pixels(std::clamp(v, kMinCoordinate / scale, kMaxCoordinate / scale));
}
int to_extent(double v, int scale) { return to_pixels(std::clamp(v, 1.0, kMaxCoordinate / scale)); }

void paint_window(cairo_t* cr, const GdkRGBA& colour, cairo_operator_t op) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
  cairo_set_operator(cr, op);
  cairo_paint(cr);
  cairo_restore(cr);
}

// A transparent window must be cleared before each paint: GTK leaves an app-paintable window's
// surface as it was, so the page's translucent background would pile up over its last frame
// instead of showing the desktop. It is cleared to the colour the page names as its window's
// background: where the page has not painted yet (the first frame after the window is shown,
// the new area after a resize, which take the web process a few hundred milliseconds), the
// window shows that colour instead of a transparent hole, which is black without a compositing
// manager. A page that names none, or a transparent one, gets the clear.
gboolean clear_transparent_window(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* handle = static_cast<GtkWindowHandle*>(data);
  paint_window(cr, GdkRGBA{0, 0, 0, 0}, CAIRO_OPERATOR_SOURCE);
  handle->paint(cr, handle->paint_colour(), CAIRO_OPERATOR_SOURCE);
  return FALSE;  // the webview draws next
}

// Where an opaque page has not painted yet, the software path leaves its backing store clear and
// draws that over the colour laid down before (black without a compositing manager, for as long
// as the page takes to paint a window's new size): once the view has drawn, what it left clear
// is filled behind with the window's colour. A see-through page's clear parts are meant.
gboolean fill_unpainted(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* handle = static_cast<GtkWindowHandle*>(data);
  const GdkRGBA colour = handle->paint_colour();
  if (colour.alpha >= 1) handle->paint(cr, colour, CAIRO_OPERATOR_DEST_OVER);
  return FALSE;
}

// Window managers give the keyboard to a dock only when it asks for it (a click on a panel's
// button must not take the keyboard from the window being worked in): a press in the page asks,
// with the press's own time, so that the search box and the panels' fields can be typed in.
gboolean activate_dock_on_press(GtkWidget*, GdkEvent* event, gpointer handle) {
  static_cast<GtkWindowHandle*>(handle)->ask_for_keyboard(gdk_event_get_time(event));
  return FALSE;  // the page handles the press as usual
}

}  // namespace

GtkWindowHandle::GtkWindowHandle(GtkShell& shell, std::string label, GtkWindow* window, WebKitWebView* view,
                                 const WindowSpec& window_spec)
    : shell_(shell),
      label_(std::move(label)),
      window_(window),
      view_(view),
      keep_above_(window_spec.always_on_top),
      resizable_(window_spec.resizable),
      width_(to_pixels(window_spec.width)),
      height_(to_pixels(window_spec.height)) {
  if (view_) drawing_ = std::make_unique<DrawingPath>(view_);
  if (window_) server_cuts_shape_ = x11_display(gtk_widget_get_display(GTK_WIDGET(window_)));
  apply_size_hints();
}

// GTK sizes a non-resizable window from its content's natural size, which would override the
// bar's 64-pixel height; the window stays resizable for GTK and a fixed size is asked of the
// window manager through equal minimum and maximum hints instead.
void GtkWindowHandle::apply_size_hints() {
  if (!window_) return;
  GdkGeometry hints{};
  gtk_window_set_geometry_hints(window_, nullptr, &hints, size_hints(hints));
}

GdkWindowHints GtkWindowHandle::size_hints(GdkGeometry& hints) const {
  if (resizable_) return GdkWindowHints(0);
  hints.min_width = hints.max_width = width_;
  hints.min_height = hints.max_height = height_;
  return GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
}

void GtkWindowHandle::present_as_dock() {
  if (!window_ || layer_) return;
  dock_ = true;
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DOCK);
  if (view_) g_signal_connect(view_, "button-press-event", G_CALLBACK(activate_dock_on_press), this);
  if (edge_strut_) edge_strut_->keep_through_placements();
}

void GtkWindowHandle::ask_for_keyboard(std::uint32_t time) {
  if (!dock_ || !window_ || gtk_window_is_active(window_)) return;
  // KWin gives a dock the keyboard only on a request made for the user; the others honour it too.
  x11_activate_for_user(gtk_widget_get_window(GTK_WIDGET(window_)), time);
}

void GtkWindowHandle::make_layer_surface(LayerWindow::Role role) {
  layer_ = std::make_unique<LayerWindow>(window_, role, keep_above_);
  if (!view_) return;
  layer_->follow_pointer_of(GTK_WIDGET(view_));
  hold_view_size();
}

// A layer surface's window whose size GTK works out from the webview's own request asks for a
// new size and then waits, frozen, for a configure event that gtk-layer-shell never sends: the
// window would never draw. The view asks for exactly the window's size instead.
void GtkWindowHandle::hold_view_size() {
  if (layer_ && view_) gtk_widget_set_size_request(GTK_WIDGET(view_), width_, height_);
}

void GtkWindowHandle::forget() {
  shrink_cover_.reset();
  layer_.reset();
  edge_strut_.reset();
  drawing_.reset();
  if (reload_source_) g_source_remove(reload_source_);
  reload_source_ = 0;
  window_ = nullptr;
  view_ = nullptr;
}

void GtkWindowHandle::web_process_ended(int reason) {
  if (!view_) return;
  const auto delay = reload_backoff_.next_delay(std::chrono::steady_clock::now());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  g_printerr("zibrel-toolbar: web process ended (reason %d); reloading the page of %s in %lld ms\n", reason,
             label_.c_str(), static_cast<long long>(ms));
  if (reload_source_) g_source_remove(reload_source_);
  reload_source_ = g_timeout_add(
      static_cast<guint>(ms),
      [](gpointer data) {
        auto* self = static_cast<GtkWindowHandle*>(data);
        self->reload_source_ = 0;
        if (self->view_) webkit_web_view_reload(self->view_);
        return G_SOURCE_REMOVE;
      },
      this);
}

Status GtkWindowHandle::require_window() const {
  if (!window_) return Error{"la fenêtre " + label_ + " n'existe plus"};
  return {};
}

Status GtkWindowHandle::show() {
  if (Status s = require_window(); !s) return s;
  // GTK forgets the place of a window it unmaps and leaves the window manager to choose one;
  // a window hidden by us comes back where it was. A layer surface keeps its place itself.
  if (!layer_ && place_when_shown_ && !gtk_widget_get_visible(GTK_WIDGET(window_)))
    gtk_window_move(window_, place_when_shown_->first, place_when_shown_->second);
  place_when_shown_.reset();
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status GtkWindowHandle::show_without_focus() {
  if (Status s = require_window(); !s) return s;
  GtkWidget* widget = GTK_WIDGET(window_);
  // A window unmapped from outside is still mapped to GTK and GDK; the X server knows better.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  const bool on_screen = gtk_widget_get_mapped(widget) && x11_mapped(gdk_window).value_or(true);
  if (on_screen) return {};
  // Turning focus-on-map off sets the window's user time to 0, which window managers read as
  // "do not focus" when it maps.
  const gboolean focus = gtk_window_get_focus_on_map(window_);
  gtk_window_set_focus_on_map(window_, FALSE);
  // GTK maps nothing for a window it takes for shown: hidden first, it is mapped afresh, in
  // its place.
  if (gtk_widget_get_visible(widget)) (void)hide();
  Status shown = show();
  gtk_window_set_focus_on_map(window_, focus);
  return shown;
}

Status GtkWindowHandle::hide() {
  if (Status s = require_window(); !s) return s;
  // The cover shows the strip where the window was: gone with it.
  if (shrink_cover_) shrink_cover_->uncover();
  if (!layer_ && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    place_when_shown_ = {x, y};
  }
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Status GtkWindowHandle::set_focus() {
  if (Status s = require_window(); !s) return s;
  // Activating a window makes the window manager check it against the reserved strips, its
  // own included: the reservation is given back until the activation has settled.
  if (edge_strut_) edge_strut_->release_for_activation();
  gtk_window_present(window_);
  // Shown from the tray or at the end of the start-up, at the user's request.
  ask_for_keyboard(gtk_get_current_event_time());
  return {};
}

Status GtkWindowHandle::close() {
  if (Status s = require_window(); !s) return s;
  gtk_widget_destroy(GTK_WIDGET(window_));  // "destroy" then forgets the window
  return {};
}

Result<bool> GtkWindowHandle::is_always_on_top() {
  if (Status s = require_window(); !s) return Error{s.error()};
  // A hidden window has no state with the window manager; GTK asks for our last request again
  // when it maps the window.
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) return keep_above_;
  // A layer surface's layer is ours alone to change.
  if (layer_) return layer_->above();
  // The window manager's own record, which a user or another program may have changed.
  const std::optional<bool> real = x11_state_above(gtk_widget_get_window(GTK_WIDGET(window_)));
  if (!real) return keep_above_;
  // Our last request reaches the record asynchronously: until it does (or plainly was not
  // carried out), it stands for the state.
  if (above_requested_at_ && *real != keep_above_ &&
      g_get_monotonic_time() - *above_requested_at_ < kAboveRequestWaitMicros)
    return keep_above_;
  above_requested_at_.reset();
  keep_above_ = *real;
  return *real;
}

Status GtkWindowHandle::set_always_on_top(bool on) {
  if (Status s = require_window(); !s) return s;
  // As for an activation (see set_focus); the window manager answers a change of stacking
  // with nothing to wait for.
  if (edge_strut_) edge_strut_->release();
  keep_above_ = on;
  above_requested_at_.reset();
  if (layer_) {
    layer_->set_above(on);
    return {};
  }
  gtk_window_set_keep_above(window_, on);
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) return {};
  // The window manager carries the request out on its own time, usually within a few
  // milliseconds: wait briefly for it, so a state read right after is the real one. A window
  // manager that takes longer leaves the request standing for the state for a while.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_)));
  const gint64 start = g_get_monotonic_time();
  while (g_get_monotonic_time() - start < kAboveEchoWaitMicros) {
    const std::optional<bool> real = x11_state_above(gdk_window);
    if (!real || *real == on) return {};
    g_usleep(2000);
  }
  above_requested_at_ = g_get_monotonic_time();
  return {};
}

Status GtkWindowHandle::set_resizable(bool on) {
  if (Status s = require_window(); !s) return s;
  resizable_ = on;
  apply_size_hints();
  return {};
}

Status GtkWindowHandle::set_size(double width, double height) {
  if (Status s = require_window(); !s) return s;
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
    return Error{"taille de fenêtre invalide"};
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  width_ = to_extent(width, scale);
  height_ = to_extent(height, scale);
  if (edge_strut_) edge_strut_->release_for({std::nullopt, GdkPoint{width_, height_}});
  apply_size_hints();
  hold_view_size();
  gtk_window_resize(window_, width_, height_);
  if (layer_) layer_->place(layer_->position().x, layer_->position().y, width_, height_);
  return {};
}

Status GtkWindowHandle::set_position(double x, double y) {
  if (Status s = require_window(); !s) return s;
  if (!std::isfinite(x) || !std::isfinite(y)) return Error{"position de fenêtre invalide"};
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const int px = to_coordinate(x, scale), py = to_coordinate(y, scale);
  if (edge_strut_) edge_strut_->release_for({GdkPoint{px, py}, GdkPoint{width_, height_}});
  place_when_shown_.reset();
  if (layer_) {
    layer_->place(px, py, width_, height_);
    return {};
  }
  GtkWidget* widget = GTK_WIDGET(window_);
  if (gtk_widget_get_mapped(widget)) {
    // GTK moves a mapped window at once but sends a pending resize and its size hints only at its
    // next layout, so the window manager would place the window with its old size and pull it
    // back on screen. The hints, the size and the place go to the window manager in one go;
    // GTK's own layout then asks for the same and lays the page out.
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // Under a compositing manager the screen shows what the X server kept of a resized window
    // until the page paints it again, and it keeps the top by default: a window growing or
    // shrinking above a bar at the bottom edge (the results panel) would show its top, clear
    // outside the panel, in the strip for a frame. Kept from the bottom then, the strip stays.
    // Judged by the bottom edge last asked for, not by what GDK has heard back: a grow whose
    // configure event is still on its way would otherwise read as a window of the old size.
    x11_keep_contents_at(gdk_window, placed_bottom_ == py + height_);
    placed_bottom_ = py + height_;
    if (!shrink_cover_) shrink_cover_ = ShrinkCover::make(window_, view_);
    if (shrink_cover_) shrink_cover_->cover(GdkRectangle{px, py, width_, height_});
    GdkGeometry hints{};
    gdk_window_set_geometry_hints(gdk_window, &hints, size_hints(hints));
    gdk_window_move_resize(gdk_window, px, py, width_, height_);
  }
  gtk_window_move(window_, px, py);
  return {};
}

Result<std::optional<MonitorInfo>> GtkWindowHandle::current_monitor() {
  if (Status s = require_window(); !s) return Error{s.error()};
  GtkWidget* widget = GTK_WIDGET(window_);
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (!gdk_window) return std::optional<MonitorInfo>{};
  // A layer surface is where it was put; GDK knows a Wayland surface's monitor only once shown.
  GdkMonitor* monitor = layer_ ? layer_->monitor()
                               : gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk_window);
  if (!monitor) return std::optional<MonitorInfo>{};
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  // GTK reports logical geometry and an integral scale; the core works from physical bounds.
  const double scale = gdk_monitor_get_scale_factor(monitor);
  return std::optional<MonitorInfo>{MonitorInfo{g.x * scale, g.y * scale, g.width * scale, g.height * scale, scale}};
}

Result<PhysicalPosition> GtkWindowHandle::outer_position() {
  if (Status s = require_window(); !s) return Error{s.error()};
  int x = 0, y = 0;
  if (layer_) {
    x = to_pixels(layer_->position().x);
    y = to_pixels(layer_->position().y);
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return PhysicalPosition{x * scale, y * scale};
}

Result<double> GtkWindowHandle::scale_factor() {
  if (Status s = require_window(); !s) return Error{s.error()};
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

Status GtkWindowHandle::set_edge_reservation(bool on) {
  if (Status s = require_window(); !s) return s;
  if (layer_) {
    layer_->set_reservation(on);
    return {};
  }
  if (!edge_strut_) {
    edge_strut_ = std::make_unique<EdgeStrut>(window_);
    if (dock_) edge_strut_->keep_through_placements();
  }
  edge_strut_->set_enabled(on);
  return {};
}

Result<LogicalSize> GtkWindowHandle::size() {
  if (Status s = require_window(); !s) return Error{s.error()};
  return LogicalSize{static_cast<double>(width_), static_cast<double>(height_)};
}

Status GtkWindowHandle::set_page_colour(const Colour& colour) {
  if (Status s = require_window(); !s) return s;
  page_colour_ = GdkRGBA{colour.red, colour.green, colour.blue, colour.alpha};
  // The display server fills what it exposes of a window (a grown size, a window moved away
  // from above it) with the window's background before the program draws there: in the page's
  // colour rather than black.
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gdk_window, &*page_colour_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (drawing_) drawing_->page_see_through(colour.alpha < 1 || painted_shape());
  if (shape_ && server_cuts_shape_) apply_cut_shape();
  // Once the page has rendered, its theme colour comes with its frames; a redraw asked from
  // here would come before the page's new frame and show the old one over the new colour.
  GdkRGBA theme;
  if (!view_ || !webkit_web_view_get_theme_color(view_, &theme)) gtk_widget_queue_draw(GTK_WIDGET(window_));
  return {};
}

GdkRGBA GtkWindowHandle::paint_colour() const {
  GdkRGBA colour{0, 0, 0, 0};
  if (view_ && webkit_web_view_get_theme_color(view_, &colour)) return colour;
  return page_colour_.value_or(GdkRGBA{0, 0, 0, 0});
}

// A shape rather than a second window: the panel stays one page with the search box, so focus,
// keys and the screen reader's active descendant need no crossing between windows. GDK scales
// the shape for the window's scale factor.
// The X server cuts a shaped window itself: beside the shape there is no window at all, so the
// desktop shows there without a compositing manager and the page can stay opaque, on WebKit's
// software path. A Wayland compositor takes the input shape only; there the window is made
// see-through outside the shape instead, which the compositor blends.
Status GtkWindowHandle::set_shape(const std::vector<WindowRect>& parts) {
  if (Status s = require_window(); !s) return s;
  GtkWidget* widget = GTK_WIDGET(window_);
  std::unique_ptr<cairo_region_t, void (*)(cairo_region_t*)> region(nullptr, cairo_region_destroy);
  if (!parts.empty()) {
    region.reset(cairo_region_create());
    for (const WindowRect& r : parts) {
      const cairo_rectangle_int_t rect{to_pixels(r.x), to_pixels(r.y), to_pixels(r.width), to_pixels(r.height)};
      cairo_region_union_rectangle(region.get(), &rect);
    }
  }
  gtk_widget_input_shape_combine_region(widget, region.get());
  const bool was_painted = painted_shape() != nullptr;
  shape_ = std::move(region);
  if (server_cuts_shape_) {
    apply_cut_shape();
    return {};
  }
  if (drawing_ && was_painted != (painted_shape() != nullptr)) {
    const GdkRGBA colour = paint_colour();
    drawing_->page_see_through(colour.alpha < 1 || painted_shape());
  }
  gtk_widget_queue_draw(widget);
  return {};
}

// Only an opaque page is cut: a see-through one is composited, and a composited view cut by the
// X server's shape was left wholly black here. Without a compositing manager a see-through bar
// shows black beside its panel as it does behind its own translucent parts.
void GtkWindowHandle::apply_cut_shape() {
  const bool opaque = page_colour_ && page_colour_->alpha >= 1;
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), opaque ? shape_.get() : nullptr);
}

void GtkWindowHandle::paint(cairo_t* cr, const GdkRGBA& colour, cairo_operator_t op) const {
  const cairo_region_t* shape = painted_shape();
  if (!shape) {
    paint_window(cr, colour, op);
    return;
  }
  cairo_save(cr);
  gdk_cairo_region(cr, shape);
  cairo_clip(cr);
  paint_window(cr, colour, op);
  cairo_restore(cr);
}

void GtkWindowHandle::paint_see_through() {
  g_signal_connect(window_, "draw", G_CALLBACK(clear_transparent_window), this);
  g_signal_connect_after(window_, "draw", G_CALLBACK(fill_unpainted), this);
}

}  // namespace zb::linux_platform
