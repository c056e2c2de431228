#pragma once
// One window of the GTK shell and its webview, as the core drives it: shown, placed, sized,
// kept above, its edge reserved, its input shaped and painted in its page's colour.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config.hpp"
#include "linux/shell/drawing_path.hpp"
#include "linux/desktop/edge_strut_x11.hpp"
#include "linux/shell/layer_shell_wayland.hpp"
#include "linux/shell/shrink_cover_x11.hpp"
#include "ports/shell.hpp"
#include "web/reload_backoff.hpp"

namespace zb::linux_platform {

class GtkShell;

/// One window and its webview, by label.
class GtkWindowHandle : public WindowHandle {
 public:
  GtkWindowHandle(GtkShell& shell, std::string label, GtkWindow* window, WebKitWebView* view, const WindowSpec& window_spec);

  Status show() override;
  Status show_without_focus() override;
  Status hide() override;
  Status set_focus() override;
  Status close() override;
  Result<bool> is_always_on_top() override;
  Status set_always_on_top(bool on) override;
  Status set_resizable(bool on) override;
  Status set_size(double width, double height) override;
  Status set_position(double x, double y) override;
  Result<std::optional<MonitorInfo>> current_monitor() override;
  Result<PhysicalPosition> outer_position() override;
  Result<double> scale_factor() override;
  Status set_edge_reservation(bool on) override;
  Result<LogicalSize> size() override;
  Status set_shape(const std::vector<WindowRect>& parts) override;
  Status set_page_colour(const Colour& colour) override;

  /// What a transparent window is cleared to before its page draws: the page's theme colour,
  /// which WebKit knows only once the page has rendered in a shown window; before that the
  /// colour the page named through the bridge; else the clear.
  GdkRGBA paint_colour() const;
  /// Lays `colour` over the window where it is shown: all of it, or only its shape where the
  /// display server cannot cut the window to it and the rest must stay see-through.
  void paint(cairo_t* cr, const GdkRGBA& colour, cairo_operator_t op) const;

  /// How long a keep-above request not yet seen in the window manager's record stands for it.
  static constexpr gint64 kAboveRequestWaitMicros = 1000000;
  /// How long a keep-above request is waited for before the command answers.
  static constexpr gint64 kAboveEchoWaitMicros = 200000;

  bool alive() const { return window_ != nullptr; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  const std::string& label() const { return label_; }
  void forget();
  /// The page's web process ended: the page is loaded again after a delay that grows while it
  /// keeps ending soon after each load.
  void web_process_ended(int reason);
  GtkShell& shell() { return shell_; }
  /// Makes the window a layer surface; before the window is realized.
  void make_layer_surface(LayerWindow::Role role);
  /// Makes the window a dock window for a window manager that keeps only a dock in its own
  /// strip; before the window is first shown.
  void present_as_dock();
  /// Asks the window manager for the keyboard after a user's input at `time` (a key press, a
  /// click): a dock gets it only when it asks so; other windows were given it already.
  void ask_for_keyboard(std::uint32_t time);
  /// For a transparent window: cleared to its page's colour before each paint, and filled
  /// with it where an opaque page left its frame unpainted.
  void paint_see_through();

 private:
  Status require_window() const;
  void apply_cut_shape();
  void apply_size_hints();
  void hold_view_size();
  // The fixed size asked of the window manager, none while resizable: fills `hints`, answers its mask.
  GdkWindowHints size_hints(GdkGeometry& hints) const;
  GtkShell& shell_;
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  // Our last keep-above request, or the window manager's state when last read.
  bool keep_above_;
  // When that request went to the window manager (monotonic microseconds), until it shows.
  std::optional<gint64> above_requested_at_;
  bool resizable_ = false;
  bool dock_ = false;
  int width_ = 0;
  int height_ = 0;
  // The bottom edge last asked of the window manager for a mapped window (X11), unknown before.
  std::optional<int> placed_bottom_;
  // Where a window hidden by hide() appears when shown again.
  std::optional<std::pair<int, int>> place_when_shown_;
  web::ReloadBackoff reload_backoff_;
  guint reload_source_ = 0;  // the pending reload's timer
  std::unique_ptr<EdgeStrut> edge_strut_;  // made when the page first asks for a reservation
  std::optional<GdkRGBA> page_colour_;
  // The shape the window is cut to (the strip and the results panel), null while it is whole.
  // An X server cuts the window to it itself (while the page is opaque); a Wayland compositor
  // takes the input shape only, and the painting keeps the window see-through outside it.
  std::unique_ptr<cairo_region_t, void (*)(cairo_region_t*)> shape_{nullptr, cairo_region_destroy};
  // The display server cuts the window to its shape (X11): a fact of the display, fixed.
  bool server_cuts_shape_ = false;
  // The shape outside which the painting keeps the window see-through, null where the server cuts it.
  const cairo_region_t* painted_shape() const { return server_cuts_shape_ ? nullptr : shape_.get(); }
  std::unique_ptr<DrawingPath> drawing_;  // none for a window without a view
  std::unique_ptr<LayerWindow> layer_;  // under a Wayland compositor with layer-shell
  // What stays of the window on screen while its top edge comes down, until the page has painted.
  std::unique_ptr<ShrinkCover> shrink_cover_;
};

}  // namespace zb::linux_platform
