#pragma once
// The GTK 3 / WebKitGTK 4.1 shell: one web context, the two windows of the configuration,
// their pages served from the asset table, and the page bridge's transport.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "assets.hpp"
#include "bridge/bridge_core.hpp"
#include "config.hpp"
#include "linux/edge_strut_x11.hpp"
#include "linux/glib_handles.hpp"
#include "linux/layer_shell_wayland.hpp"
#include "ports/shell.hpp"
#include "linux/drawing_path.hpp"
#include "web/reload_backoff.hpp"

namespace zb::linux_platform {

/// The scheme and origin our pages are served under; stable across runs so storage persists.
inline constexpr const char* kScheme = "zibrel";
inline constexpr const char* kOrigin = "zibrel://app";

struct ShellOptions {
  bool automation = false;  // let WebKitWebDriver drive the views
  bool verbose = false;
  std::string data_dir;   // the webview profile (local storage)
  std::string cache_dir;  // the webview cache
};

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
  Status set_input_region(const std::vector<WindowRect>& parts) override;
  Status set_page_colour(const Colour& colour) override;

  /// What a transparent window is cleared to before its page draws: the page's theme colour,
  /// which WebKit knows only once the page has rendered in a shown window; before that the
  /// colour the page named through the bridge; else the clear.
  GdkRGBA paint_colour() const;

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

 private:
  Status require_window() const;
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
  int width_ = 0;
  int height_ = 0;
  // Where a window hidden by hide() appears when shown again.
  std::optional<std::pair<int, int>> place_when_shown_;
  web::ReloadBackoff reload_backoff_;
  guint reload_source_ = 0;  // the pending reload's timer
  std::unique_ptr<EdgeStrut> edge_strut_;  // made when the page first asks for a reservation
  std::optional<GdkRGBA> page_colour_;
  std::unique_ptr<DrawingPath> drawing_;  // none for a window without a view
  std::unique_ptr<LayerWindow> layer_;  // under a Wayland compositor with layer-shell
};

class GtkShell : public Shell {
 public:
  GtkShell(const AppConfiguration& config, const AssetTable& assets, ShellOptions options);
  ~GtkShell() override;

  /// Creates both windows of the configuration (bar hidden, splash shown) and starts loading
  /// their pages; messages from the pages go to `bridge`.
  void create_windows(BridgeCore& bridge);

  WindowHandle* window(std::string_view label) override;
  void exit(int code) override;
  void post_to_ui(std::function<void()> task) override;

  /// Runs the event loop; returns the exit code.
  int run();

  /// Sends a bridge answer to the page of `label`, if its view still exists. UI thread only.
  void deliver(const std::string& label, const std::string& answer_json);

  /// Fires the DOM event `name` at the window of the page of `label`, with `detail_json` (a JSON
  /// value the host wrote) as its detail. UI thread only.
  void dispatch_page_event(const std::string& label, const std::string& name, const std::string& detail_json);

  /// A message from the page of `label` shown in `view`; checked and answered by the bridge.
  void deliver_message(const std::string& label, WebKitWebView* view, const std::string& text);

  /// Called when a window is destroyed; ends the program when none is left.
  void window_gone(GtkWindowHandle& handle);

  const ShellOptions& options() const { return options_; }

 private:
  WebKitWebView* make_view(const WindowSpec& window_spec, WebKitWebView* related);
  void flush_answers();
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);

  const AppConfiguration& config_;
  const AssetTable& assets_;
  ShellOptions options_;
  std::string page_policy_;  // the content security policy of every page
  GObjectPtr<WebKitWebContext> context_;
  BridgeCore* bridge_ = nullptr;
  std::map<std::string, std::unique_ptr<GtkWindowHandle>, std::less<>> windows_;
  std::map<std::string, std::string, std::less<>> pending_answers_;  // label -> "[a,b,…" of answers
  bool flush_scheduled_ = false;
  int exit_code_ = 0;
  bool quitting_ = false;
};

}  // namespace zb::linux_platform
