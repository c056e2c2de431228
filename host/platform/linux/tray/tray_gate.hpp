#pragma once
// Whether a call to the tray item's methods on the session bus follows a person's click.
//
// Any program on the session bus may call the item's Activate or ContextMenu; a host calls
// them because a person clicked its icon. So a call acts only when a real pointer button event
// reached the display shortly before it, each click lets one action through, and actions are
// at least a debounce interval apart (a burst of calls acts once).
//
// How the click is seen: XInput2 raw button events on the root window, from a display connection
// of our own. Raw events reach every client that asks, whichever window or grab gets the click
// (the host's icon and its implicit grab included), carry the X server's time, and cannot be made
// by a bus call. The idle time of the screen saver extension was not chosen: keys reset it too,
// and any client resets it with XResetScreenSaver. Nor was XQueryPointer: by the time the host
// calls, the button is up again. Before deciding, a property change on a window of our own is
// answered by the server with its time now; the answer comes after every event the server sent
// us before it, so a click that led the host to call is always read before the call is judged.
//
// Where the display cannot see the click, nothing of the kind is possible: natively on Wayland,
// and under XWayland, whose X server only hears of input over its own windows while the icon
// is drawn by the compositor's panel. There the debounce alone applies; the compositor itself
// refuses a grabbing menu without a recent input event and keeps focus from being taken.
#include <cstdint>
#include <memory>
#include <optional>

namespace zb::linux_platform {

/// The latest pointer button event the display reported, numbered in order of arrival.
struct PointerClick {
  std::uint64_t serial = 0;
  std::uint32_t server_time = 0;  // milliseconds, the X server's clock (wraps every 49 days)
};

/// What the display tells about the pointer at the moment of a call.
struct PointerSight {
  bool sees = false;  // false where the display cannot see clicks (Wayland, XWayland)
  std::optional<PointerClick> last_click;
  std::uint32_t server_now = 0;
};

/// The rule, on times given to it.
class TrayGate {
 public:
  /// A host calls on the button's release, within a frame or two; a loaded desktop may take
  /// some hundreds of milliseconds more.
  static constexpr std::uint32_t kClickWindowMs = 1000;
  static constexpr std::int64_t kDebounceMs = 300;

  /// Whether an action may run now; when it may, the click is spent and the debounce starts.
  /// `now_ms` is a monotonic clock.
  bool allow(const PointerSight& sight, std::int64_t now_ms);

 private:
  std::optional<std::int64_t> last_action_ms_;
  std::optional<std::uint64_t> spent_click_;
};

/// The display's view of pointer clicks: raw button events of every pointer, read as they come.
class PointerWitness {
 public:
  /// For the X display `display_name` (nullptr: $DISPLAY). nullptr where the display cannot
  /// see the panel's clicks (an XWayland server, a Wayland session) or has no XInput2.
  static std::unique_ptr<PointerWitness> open(const char* display_name);
  virtual ~PointerWitness() = default;
  /// The latest click and the server's time now, after every event sent before this call.
  virtual PointerSight look() = 0;
};

}  // namespace zb::linux_platform
