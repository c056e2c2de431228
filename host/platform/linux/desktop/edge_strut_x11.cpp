#include "linux/desktop/edge_strut_x11.hpp"

#include <gdk/gdkx.h>

namespace zb::linux_platform {
namespace {
// Only for a window manager that never shows the placement or the activation asked: long
// enough for one that is slow under load to carry it out before the strip is reserved again.
constexpr guint kFallbackMs = 1000;
}  // namespace

EdgeStrut::EdgeStrut(GtkWindow* window) : window_(window) {
  // Every move and resize comes through here: drags, panels opening and closing, the way back.
  configure_handler_ = g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // A window mapped with a reservation is placed outside it, so the reservation is written only
  // once the window manager has placed the shown window.
  map_handler_ = g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  active_handler_ = g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active), this);
}

gboolean EdgeStrut::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* strut = static_cast<EdgeStrut*>(self);
  if (strut->kept_through_placements_)
    strut->update();
  else
    strut->release();
  return FALSE;
}

void EdgeStrut::keep_through_placements() {
  kept_through_placements_ = true;
  update();
}

EdgeStrut::~EdgeStrut() {
  if (settle_source_) g_source_remove(settle_source_);
  if (after_paint_handler_) g_signal_handler_disconnect(frame_clock_, after_paint_handler_);
  if (frame_clock_) g_object_unref(frame_clock_);
  if (configure_handler_) g_signal_handler_disconnect(window_, configure_handler_);
  if (map_handler_) g_signal_handler_disconnect(window_, map_handler_);
  if (active_handler_) g_signal_handler_disconnect(window_, active_handler_);
}

void EdgeStrut::release_for(const Placement& placement) {
  if (kept_through_placements_) return;
  // Requests made one after the other (a size, then a place) are awaited together.
  Placement awaited = awaited_placement_.value_or(Placement{});
  if (placement.position) awaited.position = placement.position;
  if (placement.size) awaited.size = placement.size;
  awaited_placement_ = awaited;
  release();
}

void EdgeStrut::release_for_activation() {
  if (kept_through_placements_) return;
  // Activating a window already active changes nothing that a later event would show.
  if (!gtk_window_is_active(window_)) awaiting_active_ = true;
  release();
}

void EdgeStrut::release() {
  if (kept_through_placements_) return;
  if (written_) write(std::nullopt);
  settling_ = true;
  // Each request restarts the fallback: it stands for the last one's answer.
  if (settle_source_) g_source_remove(settle_source_);
  settle_source_ = g_timeout_add(kFallbackMs, &EdgeStrut::on_settled, this);
  try_settle();
}

// Once the window manager has shown all that was asked, the reservation waits one frame more:
// the window's own layout, in that frame, asks the window manager again for the size and place
// it already has, and that request must reach the window manager before the reservation does
// (the X server keeps one client's requests in order).
void EdgeStrut::try_settle() {
  if (!settling_ || awaited_placement_ || awaiting_active_ || after_paint_handler_) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkFrameClock* clock = gdk_window ? gdk_window_get_frame_clock(gdk_window) : nullptr;
  if (!clock) {
    settle();
    return;
  }
  if (clock != frame_clock_) {
    if (frame_clock_) g_object_unref(frame_clock_);
    frame_clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
  }
  after_paint_handler_ = g_signal_connect(frame_clock_, "after-paint", G_CALLBACK(on_after_paint), this);
  gdk_frame_clock_request_phase(frame_clock_, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void EdgeStrut::on_after_paint(GdkFrameClock* clock, gpointer self) {
  auto* strut = static_cast<EdgeStrut*>(self);
  g_signal_handler_disconnect(clock, strut->after_paint_handler_);
  strut->after_paint_handler_ = 0;
  // A request made since waits for its own answer.
  if (strut->settling_ && !strut->awaited_placement_ && !strut->awaiting_active_) strut->settle();
}

gboolean EdgeStrut::on_settled(gpointer self) {
  auto* strut = static_cast<EdgeStrut*>(self);
  strut->settle_source_ = 0;
  strut->settle();
  return G_SOURCE_REMOVE;
}

void EdgeStrut::settle() {
  if (settle_source_) g_source_remove(settle_source_);
  settle_source_ = 0;
  settling_ = false;
  awaited_placement_.reset();
  awaiting_active_ = false;
  update();
}

void EdgeStrut::on_active(GObject*, GParamSpec*, gpointer self) {
  auto* strut = static_cast<EdgeStrut*>(self);
  if (!strut->awaiting_active_ || !gtk_window_is_active(strut->window_)) return;
  strut->awaiting_active_ = false;
  strut->try_settle();
}

void EdgeStrut::set_enabled(bool on) {
  enabled_ = on;
  update();
}

gboolean EdgeStrut::on_configure(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* strut = static_cast<EdgeStrut*>(self);
  if (!strut->settling_) {
    strut->update();
    return FALSE;  // GTK's own handling of the new size goes on
  }
  // The configure events of a placement still under way describe where the bar was; the one
  // that shows the place and size asked tells that the window manager has carried it out.
  if (const auto& awaited = strut->awaited_placement_) {
    const GdkEventConfigure& c = event->configure;
    const bool placed = !awaited->position || (awaited->position->x == c.x && awaited->position->y == c.y);
    const bool sized = !awaited->size || (awaited->size->x == c.width && awaited->size->y == c.height);
    if (placed && sized) {
      strut->awaited_placement_.reset();
      strut->try_settle();
    }
  }
  return FALSE;
}

void EdgeStrut::update() {
  // A reservation written while a placement is under way would make the window manager keep
  // the bar out of it.
  if (settling_) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  std::optional<window::EdgeReservation> wanted;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  // A hidden window's reservation counts for nothing; a dock's is kept on it, so that it is there
  // when the window maps again and the window manager reads it with the window.
  const bool shown = kept_through_placements_ || gtk_widget_get_mapped(GTK_WIDGET(window_));
  if (enabled_ && monitor && shown) {
    // GDK answers in logical pixels; the window manager reads the properties in the X server's.
    const int scale = gdk_window_get_scale_factor(gdk_window);
    int x = 0, y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    GdkRectangle m;
    gdk_monitor_get_geometry(monitor, &m);
    Screen* screen = gdk_x11_screen_get_xscreen(gdk_window_get_screen(gdk_window));
    const window::PixelRect rect{long{x} * scale, long{y} * scale, long{gdk_window_get_width(gdk_window)} * scale,
                                 long{gdk_window_get_height(gdk_window)} * scale};
    const window::PixelRect area{long{m.x} * scale, long{m.y} * scale, long{m.width} * scale, long{m.height} * scale};
    wanted = window::edge_reservation(rect, area, WidthOfScreen(screen), HeightOfScreen(screen), scale);
  }
  if (wanted != written_) write(wanted);
}

void EdgeStrut::write(const std::optional<window::EdgeReservation>& reservation) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkAtom partial = gdk_atom_intern_static_string("_NET_WM_STRUT_PARTIAL");
  GdkAtom plain = gdk_atom_intern_static_string("_NET_WM_STRUT");
  if (!reservation) {
    gdk_property_delete(gdk_window, partial);
    gdk_property_delete(gdk_window, plain);
  } else {
    // Format 32 properties travel as C longs through Xlib, whatever their width.
    long values[12];
    for (int i = 0; i < 12; ++i) values[i] = (*reservation)[i];
    GdkAtom cardinal = gdk_atom_intern_static_string("CARDINAL");
    gdk_property_change(gdk_window, partial, cardinal, 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(values), 12);
    // Window managers that know only the older form get the four edges.
    gdk_property_change(gdk_window, plain, cardinal, 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(values), 4);
  }
  written_ = reservation;
}

}  // namespace zb::linux_platform
