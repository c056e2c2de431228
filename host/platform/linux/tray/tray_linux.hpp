#pragma once
// The notification-area icon: a StatusNotifierItem of our own where a watcher runs on the
// session bus (its Activate, a left click, shows the bar), an XEmbed icon of our own otherwise.
// The image travels as pixels in both cases; no file is written.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "result.hpp"

namespace zb::linux_platform {

struct TrayOptions {
  std::string id;       // "main-tray"
  std::string tooltip;  // "Zibrel Toolbar"
  std::string show_text;
  std::string quit_text;
};

/// Where a menu entry was chosen: in a menu of the program's own, drawn by GTK (the person's
/// click on it), or in the tray host's, which reaches the program as a call on the bus.
enum class MenuOrigin { OwnMenu, Bus };

class Tray {
 public:
  virtual ~Tray() = default;
  /// "sni" or "xembed": which kind of tray the icon went to; "none" natively on Wayland without
  /// a status notifier watcher.
  virtual const char* kind() const = 0;

  /// `on_menu` receives the activated entry's identifier and where it was chosen;
  /// `on_left_release` a left click.
  static Result<std::unique_ptr<Tray>> create(const TrayOptions& options, std::span<const std::uint8_t> rgba32,
                                              std::function<void(const std::string&, MenuOrigin)> on_menu,
                                              std::function<void()> on_left_release);
};

}  // namespace zb::linux_platform
