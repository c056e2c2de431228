#include "linux/shell/layer_shell_wayland.hpp"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zb::linux_platform {
namespace {

constexpr const char* kLayerShellInterface = "zwlr_layer_shell_v1";

void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, kLayerShellInterface) == 0) *static_cast<bool*>(data) = true;
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

int to_pixels(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

bool wayland_offers_layer_shell() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  bool offered = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &offered);
  // One round trip: the compositor announces every global it has before answering it.
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return offered;
}

std::string choose_display_backend() {
  if (std::getenv("GDK_BACKEND")) return "GDK_BACKEND chosen by the user";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return "X11 session";
  const char* force = std::getenv(kForceX11Variable);
  if (force && std::strcmp(force, "1") == 0) {
    gdk_set_allowed_backends("x11");
    return std::string("X11 (XWayland) asked by ") + kForceX11Variable;
  }
  // Without layer-shell a Wayland window can neither be placed nor kept above the others,
  // which a bar needs: XWayland gives both.
  if (!wayland_offers_layer_shell()) {
    gdk_set_allowed_backends("x11");
    return "X11 (XWayland): the compositor has no layer-shell";
  }
  gdk_set_allowed_backends("wayland");
  return "Wayland with layer-shell";
}

bool native_wayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

bool layer_shell_in_use() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display) && gtk_layer_is_supported();
}

LayerWindow::LayerWindow(GtkWindow* window, Role role, bool above)
    : window_(window),
      display_(gtk_widget_get_display(GTK_WIDGET(window))),
      role_(role),
      above_(above),
      grab_keeps_press_place_(std::getenv("SWAYSOCK") != nullptr) {
  gtk_layer_init_for_window(window_);
  gtk_layer_set_namespace(window_, role_ == Role::Bar ? "zibrel-toolbar" : "zibrel-toolbar-splash");
  if (role_ == Role::Splash) {
    // No anchor: the compositor centres the surface on its monitor, above everything while the
    // program starts, and it takes no keys.
    gtk_layer_set_layer(window_, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    return;
  }
  gtk_layer_set_layer(window_, above_ ? GTK_LAYER_SHELL_LAYER_TOP : GTK_LAYER_SHELL_LAYER_BOTTOM);
  // The search box takes typing once the user clicks into the bar; other windows keep the
  // keyboard otherwise.
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  g_signal_connect(window_, "realize", G_CALLBACK(&LayerWindow::on_realize), this);
  // An unplugged monitor is forgotten; the next placement finds the one under the bar.
  monitor_removed_handler_ = g_signal_connect(display_, "monitor-removed",
                                              G_CALLBACK(&LayerWindow::on_monitor_removed), this);
  if (gtk_widget_get_realized(GTK_WIDGET(window_))) on_realize(GTK_WIDGET(window_), this);
  apply();
}

// The window, its view and its frame clock may go before or after this object (the window's
// "destroy" drops it, the program's end drops it with the windows still there): the clock and
// the view are followed by weak pointers.
LayerWindow::~LayerWindow() {
  watch_clock(nullptr);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  g_signal_handlers_disconnect_by_data(window_, this);
  if (monitor_removed_handler_)
    g_signal_handler_disconnect(display_, monitor_removed_handler_);
}

void LayerWindow::on_monitor_removed(GdkDisplay*, GdkMonitor* monitor, gpointer self) {
  auto* layer = static_cast<LayerWindow*>(self);
  if (layer->monitor_ != monitor) return;
  layer->monitor_ = nullptr;
  gtk_layer_set_monitor(layer->window_, nullptr);
}

void LayerWindow::watch_clock(GdkFrameClock* clock) {
  if (clock_) {
    g_signal_handler_disconnect(clock_, after_paint_handler_);
    g_object_remove_weak_pointer(G_OBJECT(clock_), reinterpret_cast<gpointer*>(&clock_));
  }
  clock_ = clock;
  if (!clock_) return;
  g_object_add_weak_pointer(G_OBJECT(clock_), reinterpret_cast<gpointer*>(&clock_));
  after_paint_handler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(&LayerWindow::on_after_paint), this);
}

void LayerWindow::on_realize(GtkWidget* widget, gpointer self) {
  auto* layer = static_cast<LayerWindow*>(self);
  GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(widget));
  if (clock && clock != layer->clock_) layer->watch_clock(clock);
}

// gtk-layer-shell sends new margins with the next frame's commit: from then on the compositor
// reports the pointer relative to the surface's new place.
void LayerWindow::on_after_paint(GdkFrameClock*, gpointer self) {
  auto* layer = static_cast<LayerWindow*>(self);
  if (!layer->place_pending_) return;
  layer->place_pending_ = false;
  layer->shown_at_ = layer->position_;
}

GdkMonitor* LayerWindow::monitor() const {
  if (monitor_) return monitor_;
  return gdk_display_get_n_monitors(display_) > 0 ? gdk_display_get_monitor(display_, 0) : nullptr;
}

void LayerWindow::place(double x, double y, int width, int height) {
  position_ = {x, y};
  size_ = {static_cast<double>(width), static_cast<double>(height)};
  // The monitor under the window's middle, the nearest one when it is off every monitor.
  GdkMonitor* under = gdk_display_get_monitor_at_point(display_, to_pixels(x + width / 2.0), to_pixels(y + height / 2.0));
  if (under && under != monitor_) {
    monitor_ = under;
    gtk_layer_set_monitor(window_, monitor_);
  }
  apply();
}

void LayerWindow::set_reservation(bool on) {
  reserve_ = on;
  apply();
}

void LayerWindow::set_above(bool on) {
  above_ = on;
  if (role_ == Role::Bar)
    gtk_layer_set_layer(window_, above_ ? GTK_LAYER_SHELL_LAYER_TOP : GTK_LAYER_SHELL_LAYER_BOTTOM);
}

void LayerWindow::apply() {
  if (role_ != Role::Bar) return;
  GdkMonitor* on = monitor();
  if (!on) return;
  GdkRectangle m;
  gdk_monitor_get_geometry(on, &m);
  const window::Area area{double(m.x), double(m.y), double(m.width), double(m.height)};
  const window::LayerPlacement p = window::layer_placement(position_, size_, area, reserve_);
  if (applied_ && p == placement_) return;
  const bool docked = p.edge != window::DockEdge::None;
  // Docked, the bar spans its edge between the side margins, so the compositor counts its
  // strip; floating, it hangs from the top-left corner by its margins at its own size.
  gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_TOP, p.edge != window::DockEdge::Bottom);
  gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_BOTTOM, p.edge == window::DockEdge::Bottom);
  gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_RIGHT, docked);
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_TOP, p.margin_top);
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_BOTTOM, p.margin_bottom);
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT, p.margin_left);
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_RIGHT, p.margin_right);
  gtk_layer_set_exclusive_zone(window_, p.exclusive_zone);
  placement_ = p;
  applied_ = true;
  if (gtk_widget_get_mapped(GTK_WIDGET(window_)))
    place_pending_ = true;
  else
    shown_at_ = position_;
}

void LayerWindow::follow_pointer_of(GtkWidget* view) {
  view_ = view;
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(view, "event", G_CALLBACK(&LayerWindow::on_pointer_event), this);
}

gboolean LayerWindow::on_pointer_event(GtkWidget* widget, GdkEvent* event, gpointer self) {
  auto* layer = static_cast<LayerWindow*>(self);
  double* x_root = nullptr;
  double* y_root = nullptr;
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      x_root = &event->motion.x_root;
      y_root = &event->motion.y_root;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      x_root = &event->button.x_root;
      y_root = &event->button.y_root;
      break;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      x_root = &event->crossing.x_root;
      y_root = &event->crossing.y_root;
      break;
    default:
      return FALSE;
  }
  // GDK's Wayland "root" is the toplevel surface's own corner; the screen's is the monitor's
  // corner plus where the surface was shown on it. sway, while a button is held, keeps giving
  // the pointer relative to where the surface was when the button went down, however far the
  // surface has moved since.
  if (event->type == GDK_BUTTON_PRESS && !layer->pressed_) {
    layer->pressed_ = true;
    layer->pressed_at_ = layer->shown_at_;
  }
  const window::Point origin = layer->pressed_ && layer->grab_keeps_press_place_ ? layer->pressed_at_ : layer->shown_at_;
  if (event->type == GDK_BUTTON_RELEASE) layer->pressed_ = false;
  int root_x = 0, root_y = 0;
  gdk_window_get_root_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &root_x, &root_y);
  *x_root = *x_root - root_x + origin.x;
  *y_root = *y_root - root_y + origin.y;
  return FALSE;  // the page handles the event as usual
}

}  // namespace zb::linux_platform
