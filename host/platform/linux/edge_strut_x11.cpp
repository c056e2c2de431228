#include "linux/edge_strut_x11.hpp"

#include <gdk/gdkx.h>

namespace zb::linux_platform {
namespace {
// Long enough for the window manager to carry out a placement asked just before.
constexpr guint kSettleMs = 300;
}  // namespace

EdgeStrut::EdgeStrut(GtkWindow* window) : window_(window) {
  // Every move and resize comes through here: drags, panels opening and closing, the way back.
  configure_handler_ = g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // A window mapped with a reservation is placed outside it, so the reservation is written only
  // once the window manager has placed the shown window.
  map_handler_ = g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
}

gboolean EdgeStrut::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<EdgeStrut*>(self)->release();
  return FALSE;
}

EdgeStrut::~EdgeStrut() {
  if (settle_source_) g_source_remove(settle_source_);
  if (configure_handler_) g_signal_handler_disconnect(window_, configure_handler_);
  if (map_handler_) g_signal_handler_disconnect(window_, map_handler_);
}

void EdgeStrut::release() {
  if (written_) write(std::nullopt);
  // Each placement asked restarts the wait: the reservation comes back once the last has settled.
  if (settle_source_) g_source_remove(settle_source_);
  settle_source_ = g_timeout_add(kSettleMs, &EdgeStrut::on_settled, this);
}

gboolean EdgeStrut::on_settled(gpointer self) {
  auto* strut = static_cast<EdgeStrut*>(self);
  strut->settle_source_ = 0;
  strut->update();
  return G_SOURCE_REMOVE;
}

void EdgeStrut::set_enabled(bool on) {
  enabled_ = on;
  update();
}

gboolean EdgeStrut::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<EdgeStrut*>(self)->update();
  return FALSE;  // GTK's own handling of the new size goes on
}

void EdgeStrut::update() {
  // The configure events of a placement still under way describe where the bar was: a
  // reservation written from them would make the window manager keep the bar out of it.
  if (settle_source_) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  std::optional<window::EdgeReservation> wanted;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  if (enabled_ && monitor && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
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
