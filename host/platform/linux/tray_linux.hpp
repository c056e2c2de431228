#pragma once
// The notification-area icon: StatusNotifierItem where a watcher runs on the session bus,
// an XEmbed icon of our own otherwise (the only kind that reports a left click to us).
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
  std::string icon_dir;  // where the StatusNotifierItem path finds the icon file
};

class Tray {
 public:
  virtual ~Tray() = default;
  /// "sni" or "xembed": which kind of tray the icon went to.
  virtual const char* kind() const = 0;

  /// `on_menu` receives the activated entry's identifier; `on_left_release` a left click.
  static Result<std::unique_ptr<Tray>> create(const TrayOptions& options, std::span<const std::uint8_t> rgba32,
                                              std::function<void(const std::string&)> on_menu,
                                              std::function<void()> on_left_release);
};

}  // namespace zb::linux_platform
