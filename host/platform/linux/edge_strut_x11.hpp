#pragma once
// Keeps the window manager's reservation of a docked bar's strip up to date on X11: the
// partial strut properties of the window, set while the window sits at the top or bottom edge
// in its bar view and removed otherwise. Elsewhere (Wayland) it does nothing.
#include <gtk/gtk.h>

#include <optional>

#include "window/edge_reservation.hpp"

namespace zb::linux_platform {

class EdgeStrut {
 public:
  explicit EdgeStrut(GtkWindow* window);
  ~EdgeStrut();
  EdgeStrut(const EdgeStrut&) = delete;
  EdgeStrut& operator=(const EdgeStrut&) = delete;

  void set_enabled(bool on);
  /// Gives the strip back before the shell asks the window manager for a new size or place:
  /// window managers keep windows out of reserved strips, the bar's own included, so a bar
  /// placed again at its edge would be pushed below its own reservation. The next configure
  /// event (or a short timer, should none come) reserves again where the bar then is.
  void release();

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_settled(gpointer self);
  static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer self);
  void update();
  void write(const std::optional<window::EdgeReservation>& reservation);

  GtkWindow* window_;
  gulong configure_handler_ = 0;
  gulong map_handler_ = 0;
  guint settle_source_ = 0;
  bool enabled_ = false;
  // What the window's properties hold now, so moves that change nothing send nothing.
  std::optional<window::EdgeReservation> written_;
};

}  // namespace zb::linux_platform
