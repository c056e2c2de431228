/*
 * Puts an object on the session bus and then requests the program's bus name; whoever finds the
 * name taken can send its request to that object instead. A call arriving there is checked for a
 * known request and a well-formed token, held while the bus is asked for the caller's user id, and
 * then passed to the handler or queued until one is set. An activation token travels beside the
 * request: read from the environment or made from the X server's clock at the sending end, and
 * given to the display at the receiving end before a window is presented.
 */
#include "linux/desktop/global_keys_instance.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
// Xlib names its status type with a macro; ours is zb::Status.
#undef Status
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "linux/system/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

constexpr const char* kInterface = "com.zibrel.toolbar.Bar";
// GDBus checks a call against this description before on_method_call runs, so the two strings
// unpacked there are known to be present. A change to the arguments has to be made here, in that
// unpacking and in hand_to_running_bar together.
constexpr const char* kIntrospection =
    "<node><interface name='com.zibrel.toolbar.Bar'>"
    "<method name='Request'><arg type='s' name='request' direction='in'/>"
    "<arg type='s' name='activation_token' direction='in'/></method>"
    "</interface></node>";
// Applies to each bus call on its own. A sender's wait in hand_to_running_bar also covers the
// bar's user id query and the handler's run, since the bar replies after both.
constexpr gint kCallTimeoutMs = 10000;
constexpr std::size_t kMaxToken = 200;
// Requests that came before the bar could act: a few starts in a row are kept, a flood is not.
constexpr std::size_t kMaxPending = 8;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// "com.zibrel.toolbar" → "/com/zibrel/toolbar".
std::string object_path_of(const std::string& bus_name) {
  // The exporting and the calling side both derive the path here, so they meet at the same object
  // with nothing but the bus name in common.
  std::string path = "/" + bus_name;
  for (char& c : path)
    if (c == '.') c = '/';
  return path;
}

class BusBar final : public RunningBar {
 public:
  // Takes over one reference to the connection. The Alive record is shared with every call still
  // waiting for its user id, so it can outlast the bar.
  explicit BusBar(GDBusConnection* bus) : bus_(bus), alive_(std::make_shared<Alive>(Alive{this})) {}
  ~BusBar() override {
    // A user id reply may still arrive after this; it finds null here and answers "the bar is
    // ending" instead of touching a destroyed object.
    alive_->bar = nullptr;
    if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
  }
  BusBar(const BusBar&) = delete;
  BusBar& operator=(const BusBar&) = delete;

  Status export_at(const std::string& path) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&BusBar::on_method_call, nullptr, nullptr, {}};
    GError* raw = nullptr;
    registration_ =
        g_dbus_connection_register_object(bus_.get(), path.c_str(), node->interfaces[0], &vtable, this, nullptr, &raw);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go whether or not the export worked.
    g_dbus_node_info_unref(node);
    const GErrorPtr error(raw);
    if (!registration_) return make_error(error ? error->message : "cannot export the bar's object");
    return {};
  }

  void set_handler(Handler handler) override {
    handler_ = std::move(handler);
    // With an empty handler the queue is left as it is. The handler is tested on each round
    // because a request may itself replace or clear it, and each entry leaves the queue before it
    // is handled, so a nested set_handler does not deliver it twice.
    while (!pending_.empty() && handler_) {
      auto [request, token] = std::move(pending_.front());
      pending_.pop_front();
      handler_(request, token);
    }
  }

 private:
  struct Alive {
    BusBar* bar;
  };
  // What has to survive between the method call and the bus's answer about its sender. The
  // invocation must be answered exactly once on every path, as answering gives up its reference.
  struct Call {
    std::shared_ptr<Alive> alive;
    BarRequest request;
    std::string token;
    GDBusMethodInvocation* invocation;
  };

  // The registration's method calls, on the thread that claimed the name (the user-interface
  // thread, from the default main context).
  static void on_method_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer data) {
    auto* self = static_cast<BusBar*>(data);
    if (g_strcmp0(method, "Request") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "no such method");
      return;
    }
    const gchar* name = nullptr;
    const gchar* token = nullptr;
    // The "&s" format lends pointers into the parameters, which may be gone once this function
    // returns; the token is therefore copied before the asynchronous call.
    g_variant_get(parameters, "(&s&s)", &name, &token);
    const std::optional<BarRequest> request = bar_request_named(name ? name : "");
    const std::string token_text = token ? token : "";
    // An empty token is accepted, as a request may come without one; only a token that is present
    // has to be well formed.
    if (!request || (!token_text.empty() && !plausible_activation_token(token_text))) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "unknown request or malformed activation token");
      return;
    }
    // A session bus may be opened to other users by its configuration; the bar answers only its
    // own user, as the bus daemon vouches for it.
    auto* call = new Call{self->alive_, *request, token_text, invocation};
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &BusBar::on_caller_user, call);
  }

  static void on_caller_user(GObject* source, GAsyncResult* result, gpointer data) {
    // Owns the record from here on, so each return below frees it.
    const std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* raw = nullptr;
    const VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    const GErrorPtr error(raw);
    guint32 uid = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &uid);
    // The missing reply is tested apart from the number: after a failed query uid is still 0,
    // which would match a bar run by root.
    if (!reply || uid != static_cast<guint32>(getuid())) {
      g_dbus_method_invocation_return_dbus_error(call->invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                 "requests are taken from the bar's own user only");
      return;
    }
    BusBar* self = call->alive->bar;
    if (!self) {
      g_dbus_method_invocation_return_dbus_error(call->invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "the bar is ending");
      return;
    }
    if (self->handler_) self->handler_(call->request, call->token);
    else if (self->pending_.size() < kMaxPending) self->pending_.emplace_back(call->request, call->token);
    // The method has no results, so null stands for the empty reply. It is sent after the handler
    // has returned, which is what lets a waiting sender know that a set handler has run.
    g_dbus_method_invocation_return_value(call->invocation, nullptr);
  }

  GObjectPtr<GDBusConnection> bus_;
  // 0 until the export succeeds; GLib gives no valid registration that number.
  guint registration_ = 0;
  std::shared_ptr<Alive> alive_;
  Handler handler_;
  std::deque<std::pair<BarRequest, std::string>> pending_;
};

}  // namespace

std::string_view bar_request_name(BarRequest request) {
  switch (request) {
    case BarRequest::Start: return "start";
    case BarRequest::Toggle: return "toggle";
    case BarRequest::Show: return "show";
    case BarRequest::Hide: return "hide";
  }
  // Reached only by a value outside the enumeration.
  return "start";
}

std::optional<BarRequest> bar_request_named(std::string_view name) {
  // Searches through bar_request_name so that the spellings exist once. A new request must be
  // added to this list too, or its name is refused on arrival. The match is exact: "Show" and ""
  // give nothing.
  for (BarRequest r : {BarRequest::Start, BarRequest::Toggle, BarRequest::Show, BarRequest::Hide})
    if (bar_request_name(r) == name) return r;
  return std::nullopt;
}

bool plausible_activation_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxToken) return false;
  for (char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::uint32_t activation_token_time(std::string_view token) {
  // The last "_TIME" counts, and digits must run from it to the end. "abc_TIME1234" has at = 3 and
  // 4 digits, and 3 + 5 + 4 is the length 12, so the result is 1234; "abc_TIME12x" stops at 10 of
  // 11 characters and gives 0.
  const std::size_t at = token.rfind("_TIME");
  if (at == std::string_view::npos) return 0;
  std::uint64_t time = 0;
  std::size_t digits = 0;
  for (std::size_t i = at + 5; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i, ++digits) {
    time = time * 10 + static_cast<std::uint64_t>(token[i] - '0');
    // Checked after every digit, so time is at most 32 bits wide before the next multiplication
    // and the 64-bit sum cannot wrap, however long the digits run.
    if (time > 0xffffffffu) return 0;
  }
  // The time ends the token, or the id goes on with nothing GTK would read as part of it.
  if (digits == 0 || at + 5 + digits != token.size()) return 0;
  return static_cast<std::uint32_t>(time);
}

std::string launcher_activation_token() {
  // A first variable that is set but not plausible does not end the search; the second is still
  // tried.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value && plausible_activation_token(value)) return value;
  }
  return {};
}

std::string x11_start_token() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return {};
  // A connection of its own, closed again below, so the wait for the event takes nothing from
  // another connection's queue.
  Display* x = XOpenDisplay(nullptr);
  if (!x) return {};
  // The server stamps a property change on a window of ours with its time: the standard way to
  // read the clock the window manager compares input against.
  const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), -10, -10, 1, 1, 0, 0, 0);
  // Must come before the property change: without the selection no event would be sent and
  // XWindowEvent would block for good.
  XSelectInput(x, w, PropertyChangeMask);
  const Atom atom = XInternAtom(x, "_ZB_TIME", False);
  const unsigned char none = 0;
  // Writes zero bytes; the server reports the change even when the property's content is empty.
  // The window is never mapped, so nothing shows on screen.
  XChangeProperty(x, w, atom, XA_STRING, 8, PropModeReplace, &none, 0);
  XEvent ev{};
  XWindowEvent(x, w, PropertyChangeMask, &ev);
  const Time time = ev.xproperty.time;
  XDestroyWindow(x, w);
  XCloseDisplay(x);
  return "_TIME" + std::to_string(static_cast<unsigned long>(time));
}

namespace {
// True only when the token starts with "_TIME", the form x11_start_token makes. A launcher's
// "abc_TIME1234" carries a time too but has an id in front, and is not meant here.
bool x_time_token(const std::string& token) { return token.rfind("_TIME", 0) == 0; }
bool on_wayland(GtkWindow* window) {
  return window && GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}
}  // namespace

bool token_counts_for(GtkWindow* window, const std::string& token) {
  if (token.empty() || !window) return false;
  return on_wayland(window) ? !x_time_token(token) : true;
}

void use_activation_token(GtkWindow* window, const std::string& token) {
  if (!token_counts_for(window, token)) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (on_wayland(window)) {
    // The display keeps the id for the next activation, hence the call before the window is
    // presented.
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    return;
  }
  // A launcher's real id names a start-up sequence, which the launcher's busy cursor follows.
  if (!x_time_token(token) && GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_broadcast_startup_message(display, "remove", "ID", token.c_str(), nullptr);
}

InstanceClaim claim_running_bar(const std::string& bus_name) {
  // The outcome starts as NoBus, so each early return below needs to fill in only the reason.
  InstanceClaim out;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    const GErrorPtr error(raw);
    out.detail = error ? error->message : "no session bus";
    return out;
  }
  // The object is in place before the name is ours, so no start finds the name without it.
  auto bar = std::make_unique<BusBar>(G_DBUS_CONNECTION(g_object_ref(bus.get())));
  if (const Status exported = bar->export_at(object_path_of(bus_name)); !exported) {
    out.detail = exported.error();
    return out;
  }
  // Not queued: a start that finds the name taken hands over rather than waiting its turn.
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name.c_str(), 0x4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
  if (!reply) {
    const GErrorPtr error(raw);
    out.detail = error ? error->message : "the bus did not answer";
    return out;
  }
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  // 1: primary owner; 4: we own it already.
  if (answer == 1 || answer == 4) {
    out.outcome = InstanceClaim::Outcome::Ours;
    out.bar = std::move(bar);
  } else {
    // The bar is not moved out here, so it is destroyed on return and its object leaves the bus
    // again.
    out.outcome = InstanceClaim::Outcome::Elsewhere;
  }
  return out;
}

Status hand_to_running_bar(const std::string& bus_name, BarRequest request, const std::string& token) {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    const GErrorPtr error(raw);
    return make_error(error ? error->message : "no session bus");
  }
  const std::string name(bar_request_name(request));
  const VariantPtr reply(g_dbus_connection_call_sync(bus.get(), bus_name.c_str(), object_path_of(bus_name).c_str(),
                                                     kInterface, "Request",
                                                     g_variant_new("(ss)", name.c_str(), token.c_str()), nullptr,
                                                     G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  if (!reply) return make_error(error ? error->message : "the running bar did not answer");
  return {};
}

}  // namespace zb::linux_platform
