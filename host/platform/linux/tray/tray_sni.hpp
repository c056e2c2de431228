#pragma once
// The tray icon as a StatusNotifierItem that the program exports on the session bus itself,
// with its menu through dbusmenu. Unlike an item marked menu-only, it tells the host that a
// left click is for the program (Activate), so the click shows the bar.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "result.hpp"

namespace zb::linux_platform {

struct SniCallbacks {
  /// The host's primary action on the icon (a left click).
  std::function<void()> activate;
  /// A menu entry was chosen; receives its identifier ("show", "quit").
  std::function<void(const std::string&)> menu_entry;
  /// A host without a menu of its own asks the item to show one at the pointer.
  std::function<void()> context_menu;
  /// The watcher appeared (true, the item is registered with it) or went away (false).
  std::function<void(bool)> watcher;
};

struct SniMenuEntry {
  std::string id;
  std::string label;
};

/// Whether a StatusNotifierWatcher owns its name on the session bus now.
bool status_notifier_watcher_present();

class SniItem {
 public:
  /// Exports the item and its menu, owns "org.kde.StatusNotifierItem-<pid>-1" and registers
  /// with the watcher whenever one appears. `rgba32` is the 32 x 32 image, row by row.
  /// Activate and ContextMenu act only after a person's click that `x_display` (an X display
  /// name; nullptr natively on Wayland) saw, and are debounced (linux/tray/tray_gate.hpp).
  static Result<std::unique_ptr<SniItem>> create(const std::string& id, const std::string& title,
                                                 std::span<const std::uint8_t> rgba32,
                                                 const std::vector<SniMenuEntry>& menu, SniCallbacks callbacks,
                                                 const char* x_display);
  virtual ~SniItem() = default;
};

}  // namespace zb::linux_platform
