// The global shortcut in a Wayland session, through the desktop portal: one session holding one
// shortcut whose preferred trigger is the user's combination. The desktop has the last word on
// the trigger (it may ask the user); the program hears of presses through "Activated".
#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "linux/global_keys_x11.hpp"
#include "linux/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
// Sent in BindShortcuts and compared again in on_activated, so both uses must keep the same text
// or presses are dropped.
constexpr const char* kShortcutId = "show-bar";
// Bounds only the wait for a method's reply. The portal's real answer comes later as a signal and
// has its own limit below.
constexpr gint kCallTimeoutMs = 2000;
// How long a request's answer is waited for on the user-interface thread. A desktop that asks
// the user first answers later; its shortcut then works once the user agrees.
constexpr guint kResponseWaitMs = 3000;

// Drops one reference, so a VariantPtr must own one. Call results and values extracted with "@"
// both hand one over.
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The XDG shortcut form of the portal: "CTRL+ALT+z".
std::optional<std::string> portal_trigger(const hotkey::Accelerator& acc) {
  // A key without a name has no trigger text, which bind() reports as Invalid.
  const char* key = keysym_name(acc.key);
  if (!key) return std::nullopt;
  std::string out;
  // The fixed order gives equal combinations equal text, which bind() relies on when it compares
  // triggers. Shift and Super with a key named z give "SHIFT+LOGO+z" whatever order they were
  // pressed in.
  if (acc.modifiers & hotkey::kCtrl) out += "CTRL+";
  if (acc.modifiers & hotkey::kAlt) out += "ALT+";
  if (acc.modifiers & hotkey::kShift) out += "SHIFT+";
  if (acc.modifiers & hotkey::kSuper) out += "LOGO+";
  return out + key;
}

// The outcome of one portal request. The nonzero default code makes an unanswered request read as
// failed: if the method call itself fails, both flags stay false and the code stays 2.
struct Response {
  bool done = false;
  bool timed_out = false;
  guint32 code = 2;
  VariantPtr results;
};

// Holds at most one current session, named by session_. bind() replaces it after two requests in
// sequence, and on_activated accepts presses from that session alone. A nonzero activated_ doubles
// as the sign that the portal can be used.
class PortalKeys final : public GlobalKeysX11 {
 public:
  PortalKeys() {
    GError* error = nullptr;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus_) {
      g_clear_error(&error);
      return;
    }
    // A probe: the version's value is not used, but a failed read means the interface cannot be
    // reached. activated_ then stays 0 and each bind() answers Unavailable.
    VariantPtr version(g_dbus_connection_call_sync(bus_.get(), kPortal, kPortalPath, "org.freedesktop.DBus.Properties",
                                                   "Get", g_variant_new("(ss)", kInterface, "version"),
                                                   G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                   nullptr, &error));
    if (!version) {
      g_clear_error(&error);
      return;
    }
    activated_ = g_dbus_connection_signal_subscribe(bus_.get(), kPortal, kInterface, "Activated", kPortalPath, nullptr,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, &PortalKeys::on_activated, this, nullptr);
  }
  // The subscription carries a raw pointer to this object, so it ends before the members go.
  ~PortalKeys() override {
    if (activated_) g_dbus_connection_signal_unsubscribe(bus_.get(), activated_);
    close_session(session_);
  }

  // Blocks the caller through two requests. Each may take up to 2000 ms for the reply and 3000 ms
  // for the answer, so about 10 seconds at worst. On failure session_ and trigger_ are untouched
  // and the earlier shortcut keeps working.
  ShortcutState bind(const hotkey::Accelerator& accelerator) override {
    if (!activated_) return ShortcutState::Unavailable;
    const std::optional<std::string> trigger = portal_trigger(accelerator);
    if (!trigger) return ShortcutState::Invalid;
    if (!session_.empty() && trigger == trigger_) return ShortcutState::Bound;
    // A session binds its shortcuts once: a new combination gets a new session, and the old one
    // goes only when the new one holds.
    const std::string token = "zb" + std::to_string(++sequence_);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // The portal builds the request's object path from this token, so it must be the one passed to
    // request(), which listens on that path.
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    Response created = request("CreateSession", g_variant_new("(a{sv})", &options), token);
    const gchar* handle = nullptr;
    // A timeout fails here too, since the code is still nonzero and there is no session to bind
    // to.
    if (created.code != 0 || !created.results ||
        !g_variant_lookup(created.results.get(), "session_handle", "&s", &handle))
      return ShortcutState::Unavailable;
    // Copied because the looked-up handle points into created.results.
    const std::string session = handle;

    // Each request needs its own path: the first bind uses "zb1" to create the session and "zb1b"
    // to bind the shortcut.
    const std::string bind_token = token + "b";
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string("Zibrel Toolbar"));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(trigger->c_str()));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(sa{sv})", kShortcutId, &shortcut);
    GVariantBuilder bind_options;
    g_variant_builder_init(&bind_options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&bind_options, "{sv}", "handle_token", g_variant_new_string(bind_token.c_str()));
    Response bound = request("BindShortcuts",
                             g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &list, "", &bind_options), bind_token);
    // A timeout is let through as Bound, because the desktop may still be asking the user. A
    // refusal or a failed call closes the new session, so that it is not left open in the portal.
    if (!bound.timed_out && bound.code != 0) {
      close_session(session);
      return ShortcutState::Unavailable;
    }
    // Does nothing on the first bind, when session_ is empty. From the next line on, on_activated
    // matches the new session.
    close_session(session_);
    session_ = session;
    trigger_ = *trigger;
    return ShortcutState::Bound;
  }

  // Wayland lets no program hand the keyboard to another one's window.
  Status return_focus() override { return {}; }

  void set_on_press(std::function<void(std::uint32_t)> on_press) override { on_press_ = std::move(on_press); }

  bool is_active(GtkWindow* window) override {
    return window && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window);
  }

  void activate(GtkWindow* window, std::uint32_t) override {
    if (window) gtk_window_present(window);
  }

 private:
  // The object path the portal answers a request on, known before the call so that the answer
  // cannot come before the subscription.
  std::string request_path(const std::string& token) const {
    // A unique name such as ":1.42" becomes "1_42", so token "zb1" gives
    // "/org/freedesktop/portal/desktop/request/1_42/zb1".
    std::string sender = g_dbus_connection_get_unique_name(bus_.get()) + 1;  // without ':'
    for (char& c : sender)
      if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  // Calls `method` and waits for its Response on a context of its own, so that no other event
  // of the program runs meanwhile.
  Response request(const char* method, GVariant* parameters, const std::string& token) {
    Response response;
    GMainContext* context = g_main_context_new();
    // Signals are delivered to the context that is the thread's default when they are subscribed
    // to, so this push must come before the subscription. "Activated" was subscribed to earlier,
    // outside this context, so presses wait until the wait here is over.
    g_main_context_push_thread_default(context);
    const guint sub = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortal, "org.freedesktop.portal.Request", "Response", request_path(token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &PortalKeys::on_response, &response, nullptr);
    GError* error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(bus_.get(), kPortal, kPortalPath, kInterface, method, parameters,
                                                 G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                 nullptr, &error));
    // The reply only says that the request was accepted. An answer that arrived during the call is
    // already queued on the context and is handled by the loop's first turns.
    if (reply) {
      GSource* timer = g_timeout_source_new(kResponseWaitMs);
      g_source_set_callback(
          timer,
          [](gpointer data) {
            static_cast<Response*>(data)->timed_out = true;
            return G_SOURCE_REMOVE;
          },
          &response, nullptr);
      // Without the timer, the blocking iteration below could wait forever for an answer that does
      // not come.
      g_source_attach(timer, context);
      while (!response.done && !response.timed_out) g_main_context_iteration(context, TRUE);
      g_source_destroy(timer);
      g_source_unref(timer);
    } else {
      g_clear_error(&error);
    }
    // on_response writes to the local `response`, so the subscription must not outlive this
    // function.
    g_dbus_connection_signal_unsubscribe(bus_.get(), sub);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return response;
  }

  // Sends Close without waiting for a reply, so a failure goes unnoticed. An empty path or a
  // missing bus makes it a no-op, which lets callers skip the check.
  void close_session(const std::string& session) {
    if (session.empty() || !bus_) return;
    g_dbus_connection_call(bus_.get(), kPortal, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
  }

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* response = static_cast<Response*>(data);
    // Keeps the first answer and ignores a malformed one. The type check must precede
    // g_variant_get, which requires a matching format.
    if (response->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response->code, &results);
    response->results.reset(results);
    response->done = true;
  }

  static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalKeys*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    guint64 timestamp = 0;
    // The "&" strings are borrowed from `parameters` and valid only during this call. The null
    // skips the options.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
    // Drops presses from a session that is being replaced or not yet adopted, and those that come
    // before a handler is set.
    if (self->session_ != session || std::string(id) != kShortcutId || !self->on_press_) return;
    // Keeps the low 32 bits of the 64-bit timestamp: 4294967297 becomes 1.
    self->on_press_(static_cast<std::uint32_t>(timestamp));
  }

  GObjectPtr<GDBusConnection> bus_;
  guint activated_ = 0;
  // Raised on each attempt, failed ones included, so no token is used twice by this object.
  unsigned sequence_ = 0;
  std::string session_;
  // The trigger asked for, which the desktop may have changed. It is meaningful only while
  // session_ is not empty.
  std::string trigger_;
  std::function<void(std::uint32_t)> on_press_;
};

}  // namespace

std::unique_ptr<GlobalKeysX11> make_portal_keys() { return std::make_unique<PortalKeys>(); }

}  // namespace zb::linux_platform
