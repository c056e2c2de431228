#include "linux/answers/session_dbus.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "linux/system/glib_handles.hpp"
#include "services/session_actions.hpp"

namespace zb::linux_platform {
namespace {

// A service that does not answer within this time is taken as absent; the calls run on the
// serial worker, never on the user-interface thread.
constexpr int kCallTimeoutMs = 2000;

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// One way to carry out an action: a method of a service on a bus.
struct Route {
  GBusType bus;
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
};

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

constexpr Route kLockRoutes[] = {
    {G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Lock"},
    {G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "Lock"},
};
// The session managers' own log-out questions, and the one log-out that asks nothing.
constexpr Route kLogOutAskingRoutes[] = {
    {G_BUS_TYPE_SESSION, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout"},
    {G_BUS_TYPE_SESSION, "org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptLogout"},
    {G_BUS_TYPE_SESSION, "org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout"},
};
constexpr Route kLogOutSilentRoute = {G_BUS_TYPE_SESSION, "org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout"};
// The desktops' own restart and shut-down questions.
constexpr Route kRestartAskingRoutes[] = {
    {G_BUS_TYPE_SESSION, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Reboot"},
    {G_BUS_TYPE_SESSION, "org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptReboot"},
};
constexpr Route kShutDownAskingRoutes[] = {
    {G_BUS_TYPE_SESSION, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Shutdown"},
    {G_BUS_TYPE_SESSION, "org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptShutDown"},
};

GObjectPtr<GDBusConnection> bus(GBusType type) {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> conn(g_bus_get_sync(type, nullptr, &raw));
  const GErrorPtr error(raw);
  return conn;
}

Result<VariantPtr> call(GBusType type, const char* name, const char* path, const char* interface, const char* method,
                        GVariant* args, const GVariantType* reply) {
  const GObjectPtr<GDBusConnection> conn = bus(type);
  if (!conn) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return make_error(std::string(services::kSessionActionNotOffered));
  }
  GError* raw = nullptr;
  VariantPtr out(g_dbus_connection_call_sync(conn.get(), name, path, interface, method, args, reply,
                                             G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  if (!out) return make_error(error ? std::string(error->message) : std::string(services::kSessionActionNotOffered));
  return out;
}

bool has_owner(GBusType type, const char* name) {
  const Result<VariantPtr> r = call(type, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"));
  if (!r) return false;
  gboolean owned = FALSE;
  g_variant_get(r.value().get(), "(b)", &owned);
  return owned;
}

// logind's own answer to "Can…": "yes", or "challenge" (it will ask for a password), offer it.
bool logind_can(const char* method) {
  const Result<VariantPtr> r =
      call(G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, method, nullptr, G_VARIANT_TYPE("(s)"));
  if (!r) return false;
  const gchar* answer = nullptr;
  g_variant_get(r.value().get(), "(&s)", &answer);
  const std::string a = answer ? answer : "";
  return a == "yes" || a == "challenge";
}

const char* own_session_id() {
  const char* id = std::getenv("XDG_SESSION_ID");
  return id && *id ? id : nullptr;
}

template <std::size_t N>
const Route* first_offered(const Route (&routes)[N]) {
  for (const Route& r : routes)
    if (has_owner(r.bus, r.name)) return &r;
  return nullptr;
}

// What each session manager's log-out takes to ask the person itself: GNOME's mode 0 is the
// normal one, with its dialog (1 would skip it); Xfce's first flag shows its dialog.
GVariant* logout_args(const Route& r) {
  if (std::string(r.name) == "org.gnome.SessionManager") return g_variant_new("(u)", 0u);
  if (std::string(r.name) == "org.xfce.SessionManager") return g_variant_new("(bb)", TRUE, TRUE);
  return nullptr;
}

// Sent once the person said yes to the host's own question, from whichever thread that answer
// came on: no reply is awaited, so nothing waits for the service.
void send(const Route& r, GVariant* args) {
  const GObjectPtr<GDBusConnection> conn = bus(r.bus);
  if (!conn) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return;
  }
  g_dbus_connection_call(conn.get(), r.name, r.path, r.interface, r.method, args, nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr, nullptr);
  // Written out before the last reference to the connection may go: GIO keeps the bus's
  // connection only while someone holds it, and a closed one drops what it had not sent.
  g_dbus_connection_flush_sync(conn.get(), nullptr, nullptr);
}

Status run(const Route& r, GVariant* args) {
  const Result<VariantPtr> out = call(r.bus, r.name, r.path, r.interface, r.method, args, nullptr);
  if (!out) return make_error(out.error());
  return Status::success();
}

const char* logind_method(SessionAction action) {
  switch (action) {
    case SessionAction::Suspend: return "Suspend";
    case SessionAction::Restart: return "Reboot";
    case SessionAction::ShutDown: return "PowerOff";
    default: return nullptr;
  }
}

const char* logind_can_method(SessionAction action) {
  switch (action) {
    case SessionAction::Suspend: return "CanSuspend";
    case SessionAction::Restart: return "CanReboot";
    case SessionAction::ShutDown: return "CanPowerOff";
    default: return nullptr;
  }
}

class DbusSessionControl final : public SessionControl {
 public:
  explicit DbusSessionControl(SessionConfirm confirm) : confirm_(std::move(confirm)) {}

  std::vector<SessionAction> offered() override {
    std::vector<SessionAction> out;
    if (first_offered(kLockRoutes) || (own_session_id() && has_owner(G_BUS_TYPE_SYSTEM, kLogind)))
      out.push_back(SessionAction::Lock);
    if (first_offered(kLogOutAskingRoutes) || has_owner(kLogOutSilentRoute.bus, kLogOutSilentRoute.name))
      out.push_back(SessionAction::LogOut);
    for (SessionAction a : {SessionAction::Suspend, SessionAction::Restart, SessionAction::ShutDown})
      if (logind_can(logind_can_method(a))) out.push_back(a);
    return out;
  }

  Status perform(SessionAction action) override {
    switch (action) {
      case SessionAction::Lock:
        if (const Route* r = first_offered(kLockRoutes)) return run(*r, nullptr);
        if (const char* id = own_session_id(); id && has_owner(G_BUS_TYPE_SYSTEM, kLogind))
          return run(Route{G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, "LockSession"},
                     g_variant_new("(s)", id));
        break;
      case SessionAction::Suspend:
        if (logind_can(logind_can_method(action)))
          // Interactive: logind may ask for a password through the desktop's agent.
          return run(Route{G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, logind_method(action)},
                     g_variant_new("(b)", TRUE));
        break;
      case SessionAction::LogOut:
        if (const Route* r = first_offered(kLogOutAskingRoutes)) return run(*r, logout_args(*r));
        if (has_owner(kLogOutSilentRoute.bus, kLogOutSilentRoute.name)) {
          ask_then(action, [] { send(kLogOutSilentRoute, nullptr); });
          return Status::success();
        }
        break;
      case SessionAction::Restart:
      case SessionAction::ShutDown:
        if (!logind_can(logind_can_method(action))) break;
        if (const Route* r = action == SessionAction::Restart ? first_offered(kRestartAskingRoutes)
                                                               : first_offered(kShutDownAskingRoutes))
          return run(*r, nullptr);
        ask_then(action, [method = logind_method(action)] {
          send(Route{G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, method}, g_variant_new("(b)", TRUE));
        });
        return Status::success();
    }
    return make_error(std::string(services::kSessionActionNotOffered));
  }

 private:
  // Where the desktop has no question of its own, the host's: without one, nothing is sent.
  void ask_then(SessionAction action, std::function<void()> yes) {
    if (confirm_) confirm_(action, std::move(yes));
  }

  SessionConfirm confirm_;
};

}  // namespace

std::unique_ptr<SessionControl> make_dbus_session_control(SessionConfirm confirm) {
  return std::make_unique<DbusSessionControl>(std::move(confirm));
}

}  // namespace zb::linux_platform
