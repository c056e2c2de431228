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
  /// For a dock window, which the window manager leaves in its own strip: the reservation
  /// then follows the window's place alone, written before the window maps and never given
  /// back around a placement or an activation.
  void keep_through_placements();

  /// What a placement asks of the window manager, in GDK's logical pixels; a part left empty
  /// is not waited for.
  struct Placement {
    std::optional<GdkPoint> position;
    std::optional<GdkPoint> size;  // width, height
  };

  /// Gives the strip back before the shell asks the window manager for a new size or place:
  /// window managers keep windows out of reserved strips, the bar's own included, so a bar
  /// placed again at its edge would be pushed below its own reservation. The reservation comes
  /// back one frame after a configure event shows the window where it was asked to be (or
  /// after a fallback timer, should none come).
  void release_for(const Placement& placement);
  /// The same before an activation: the reservation comes back one frame after the window
  /// is active.
  void release_for_activation();
  /// The same before a request that the window manager answers with nothing to wait for (a
  /// change of stacking, a window mapped): the reservation comes back one frame later.
  void release();

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_settled(gpointer self);
  static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_active(GObject* window, GParamSpec* pspec, gpointer self);
  static void on_after_paint(GdkFrameClock* clock, gpointer self);
  void try_settle();
  void settle();
  void update();
  void write(const std::optional<window::EdgeReservation>& reservation);

  GtkWindow* window_;
  gulong configure_handler_ = 0;
  gulong map_handler_ = 0;
  gulong active_handler_ = 0;
  // While a placement or an activation is under way: what is still awaited from the window
  // manager, and the fallback timer for a window manager that never shows it.
  bool settling_ = false;
  std::optional<Placement> awaited_placement_;
  bool awaiting_active_ = false;
  guint settle_source_ = 0;
  // The frame clock waited on once nothing is awaited any more.
  GdkFrameClock* frame_clock_ = nullptr;
  gulong after_paint_handler_ = 0;
  bool enabled_ = false;
  bool kept_through_placements_ = false;
  // What the window's properties hold now, so moves that change nothing send nothing.
  std::optional<window::EdgeReservation> written_;
};

}  // namespace zb::linux_platform
