#pragma once
// The seam between the Windows shell and the web engine that shows the pages: the windows, the
// tray and every system service are the shell's own, and only what a page needs (its view, the
// assets served under the program's origin, the bridge's transport) lives behind this seam.
#include <windows.h>

#include <memory>
#include <string>

#include "bridge/bridge_core.hpp"
#include "config.hpp"
#include "ports/shell.hpp"
#include "result.hpp"

namespace zb::windows_platform {

/// The program's own origin for its pages: a name under ".localhost" never leaves the machine,
/// and the engine serves it from the asset table.
inline constexpr std::string_view kPageOrigin = "https://zibrel-toolbar.localhost";

/// One page in one window.
class PageView {
 public:
  virtual ~PageView() = default;
  /// Follows the window's client area after a move or a resize.
  virtual void fit() = 0;
  /// What shows before the page paints (and through it, where the page is transparent).
  virtual void set_background(const Colour& colour) = 0;
  /// Delivers a window event the page listens for ("zb-global-shortcut", …).
  virtual void dispatch_event(const std::string& name, const std::string& detail_json) = 0;
};

/// The engine: makes a view for each of the two windows.
class PageViews {
 public:
  virtual ~PageViews() = default;
  virtual Result<std::unique_ptr<PageView>> create(HWND window, const WindowSpec& wanted, BridgeCore& bridge) = 0;
};

/// The exit code of a start refused because no engine can show the pages.
inline constexpr int kNoPageEngineExitCode = 3;

/// The engine this build shows its pages with, or the words that tell the person what is
/// missing (the runtime to install, or a build without one).
Result<std::unique_ptr<PageViews>> find_page_views();

/// The installed Microsoft Edge WebView2 runtime's version, asked of the SDK's loader
/// (WebView2Loader.dll beside the program), or the words for the person when there is none.
Result<std::wstring> webview2_runtime_version();

}  // namespace zb::windows_platform
