#pragma once
// Native Wayland for compositors that offer the layer-shell protocol (wlroots compositors, KDE):
// the choice of GDK backend before GTK starts, and the bar and splash windows as layer surfaces.
// Elsewhere, GNOME's Wayland session included, the program runs on X11 (XWayland), where a
// window can be placed and kept above the others.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "window/layer_placement.hpp"

namespace zb::linux_platform {

/// Set to 1 to run on X11 (XWayland) even where the compositor offers layer-shell.
inline constexpr const char* kForceX11Variable = "ZIBREL_TOOLBAR_X11";

/// Whether the compositor of WAYLAND_DISPLAY announces the layer-shell protocol (asks it once).
bool wayland_offers_layer_shell();

/// Restricts GDK to the backend the program runs on; call before gtk_init. A GDK_BACKEND the
/// user set is left alone. Answers the reason for the choice, for the verbose log.
std::string choose_display_backend();

/// After gtk_init: whether GDK runs on Wayland itself rather than X11.
bool native_wayland();

/// After gtk_init: whether the windows become layer surfaces (GDK's Wayland backend and a
/// compositor with layer-shell).
bool layer_shell_in_use();

/// A window made a layer surface before it is realized. The core's logical screen coordinates
/// are kept here, since the surface itself has only a monitor, anchors and margins.
class LayerWindow {
 public:
  enum class Role { Bar, Splash };
  LayerWindow(GtkWindow* window, Role role, bool above);
  ~LayerWindow();
  LayerWindow(const LayerWindow&) = delete;
  LayerWindow& operator=(const LayerWindow&) = delete;

  /// Places the outer top-left corner at (x, y) for a window of width x height, all logical.
  void place(double x, double y, int width, int height);
  /// Where the window was last placed, logical pixels of the whole screen.
  window::Point position() const { return position_; }
  /// The monitor the window is placed on; the first one until it has been placed.
  GdkMonitor* monitor() const;
  void set_reservation(bool on);
  /// Top layer (above ordinary windows) or bottom layer (below them).
  void set_above(bool on);
  bool above() const { return above_; }
  /// Gives the page in `view` screen coordinates in its pointer events: on Wayland they are
  /// the surface's own, and dragging the bar works from the pointer's travel on the screen.
  void follow_pointer_of(GtkWidget* view);

 private:
  void apply();
  static gboolean on_pointer_event(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_after_paint(GdkFrameClock* clock, gpointer self);
  static void on_realize(GtkWidget* widget, gpointer self);
  void watch_clock(GdkFrameClock* clock);
  static void on_monitor_removed(GdkDisplay* display, GdkMonitor* monitor, gpointer self);

  GtkWindow* window_;
  GdkDisplay* display_;  // lives as long as the program
  Role role_;
  bool above_;
  bool reserve_ = false;
  window::Point position_{0, 0};
  window::Size size_{0, 0};
  GdkMonitor* monitor_ = nullptr;
  window::LayerPlacement placement_;
  bool applied_ = false;
  // The place the compositor has shown the surface at: pointer events are relative to the
  // surface, and the page's screen coordinates are made from them and this.
  window::Point shown_at_{0, 0};
  bool place_pending_ = false;
  // A button held on the surface, and where the surface was shown when it went down.
  bool pressed_ = false;
  window::Point pressed_at_{0, 0};
  // Whether the compositor (sway) reports the pointer relative to the surface's place at the
  // press for as long as a button is held, instead of its place now.
  bool grab_keeps_press_place_;
  GtkWidget* view_ = nullptr;
  GdkFrameClock* clock_ = nullptr;
  gulong after_paint_handler_ = 0;
  gulong monitor_removed_handler_ = 0;
};

}  // namespace zb::linux_platform
