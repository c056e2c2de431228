#pragma once
// One running bar per user session: the first start owns a well-known name on the session bus;
// a later start ("zibrel-toolbar", "--toggle", "--show", "--hide") hands its request and the
// launcher's activation token to that bar and ends. This is also how a desktop without global
// shortcuts for programs binds the key: it runs "zibrel-toolbar --toggle".
//
// Any program of the same user can call the bar's method, so it does no more than the shortcut
// and the tray do: show, hide, or the shortcut's own toggle. Only a request carrying an
// activation token may take the keyboard (the window manager or compositor judges the token);
// one without shows the bar and leaves the keyboard where it is. Callers of another user are
// refused.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace zb::linux_platform {

enum class BarRequest { Start, Toggle, Show, Hide };

/// "start", "toggle", "show", "hide", the request's name on the bus.
std::string_view bar_request_name(BarRequest request);
std::optional<BarRequest> bar_request_named(std::string_view name);

/// Whether `token` is an activation token we pass on: 1 to 200 printable ASCII characters.
bool plausible_activation_token(std::string_view token);

/// The X server time a token carries ("…_TIME1234"), as window managers read it; 0 without one.
std::uint32_t activation_token_time(std::string_view token);

/// The launcher's activation token (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11);
/// "" when there is none or it is not plausible.
std::string launcher_activation_token();

/// For a start with no token on X11 (a terminal): "_TIME" and the X server's time now, the form
/// launchers give, which the window manager weighs against the person's last input as it does
/// for any program started from a terminal. "" without an X display.
std::string x11_start_token();

/// Hands a token that came with a request to the display before `window` is presented: on
/// Wayland the compositor then judges the activation by it, on X11 the launcher's start-up
/// notification ends. An X time token means nothing to a Wayland compositor and is left out.
void use_activation_token(GtkWindow* window, const std::string& token);

/// Whether `token` can vouch for the person's own start where `window` is shown: any token on
/// X11 (the window manager weighs its time), and on Wayland only the compositor's own tokens.
bool token_counts_for(GtkWindow* window, const std::string& token);

class RunningBar {
 public:
  using Handler = std::function<void(BarRequest request, const std::string& token)>;
  virtual ~RunningBar() = default;
  /// Requests of later starts from now on, on the user-interface thread; those that came before
  /// are handed over at once, in order.
  virtual void set_handler(Handler handler) = 0;
};

struct InstanceClaim {
  enum class Outcome { Ours, Elsewhere, NoBus };
  Outcome outcome = Outcome::NoBus;
  std::unique_ptr<RunningBar> bar;  // set when Ours
  std::string detail;               // why, when NoBus
};

/// Claims `bus_name` (the program's identifier) on the session bus for this process.
InstanceClaim claim_running_bar(const std::string& bus_name);

/// Hands `request` with `token` to the bar that owns `bus_name`, waiting for it to act.
Status hand_to_running_bar(const std::string& bus_name, BarRequest request, const std::string& token);

}  // namespace zb::linux_platform
