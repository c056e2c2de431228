#pragma once
// The GTK 3 / WebKitGTK 4.1 shell: one web context, the two windows of the configuration,
// their pages served from the asset table, and the page bridge's transport. Each window is
// reached through its handle (gtk_window_handle.hpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "assets.hpp"
#include "bridge/bridge_core.hpp"
#include "config.hpp"
#include "linux/system/glib_handles.hpp"
#include "linux/shell/gtk_window_handle.hpp"
#include "ports/shell.hpp"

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
  bool composited() override;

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

  /// Draws every window again (the screen's compositing changed). UI thread only.
  void redraw_windows();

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
