// The global shortcut in a Wayland session, through the desktop portal: one session, created
// once and kept, holding one shortcut whose preferred trigger is the user's combination; a new
// combination is bound again on the same session. The desktop has the last word on the trigger
// (it may ask the user, and take its time); the program hears of presses through "Activated".
//
// Nothing here waits for the portal but one bounded question at start, before any page: the
// page's calls are answered at once and the portal's answers arrive as signals on the
// user-interface thread. Every signal is taken only from the
// connection that owns the portal's name now (followed through NameOwnerChanged), never from
// whoever sends one in its name, and the request and session paths carry random tokens, so no
// other program on the session bus can press the shortcut, answer a request or guess a session.
#include <gio/gio.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linux/desktop/global_keys_x11.hpp"
#include "linux/system/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kShortcutId = "show-bar";
constexpr gint kCallTimeoutMs = 5000;
constexpr gint kStartProbeMs = 2000;
// A request whose answer has not come by then is given up (and closed), so that the next
// combination is not held behind a dialog the user left open or a portal that never answers.
constexpr guint kResponseWaitMs = 120000;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The XDG shortcut form of the portal: "CTRL+ALT+z".
std::optional<std::string> portal_trigger(const hotkey::Accelerator& acc) {
  const char* key = keysym_name(acc.key);
  if (!key) return std::nullopt;
  std::string out;
  if (acc.modifiers & hotkey::kCtrl) out += "CTRL+";
  if (acc.modifiers & hotkey::kAlt) out += "ALT+";
  if (acc.modifiers & hotkey::kShift) out += "SHIFT+";
  if (acc.modifiers & hotkey::kSuper) out += "LOGO+";
  return out + key;
}

// 128 bits from the kernel, as an object path element. A counter would let another program
// on the bus name our next request or session before the portal does.
std::string random_token() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (errno != EINTR) break;
  }
  if (got < sizeof bytes)  // no getrandom (very old kernels): GLib's generator, seeded from urandom
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(g_random_int_range(0, 256));
  static const char kHex[] = "0123456789abcdef";
  std::string out = "zb_";
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool is_cancelled(GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

class PortalKeys final : public GlobalKeysX11 {
 public:
  PortalKeys() {
    GError* raw = nullptr;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus_) {
      const GErrorPtr error(raw);
      return;
    }
    cancel_.reset(g_cancellable_new());
    // Asked once, at start and before any page, with the bus starting the portal when it is
    // not running yet: the one wait on the portal there is, and bounded. From then on its owner
    // is followed without waiting.
    VariantPtr version(g_dbus_connection_call_sync(bus_.get(), kPortal, kPortalPath, "org.freedesktop.DBus.Properties",
                                                   "Get", g_variant_new("(ss)", kInterface, "version"),
                                                   G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kStartProbeMs,
                                                   nullptr, nullptr));
    VariantPtr owner(g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kPortal),
                                                 G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kStartProbeMs, nullptr,
                                                 nullptr));
    if (owner) {
      const gchar* name = nullptr;
      g_variant_get(owner.get(), "(&s)", &name);
      probed_owner_ = name;
      if (version) {
        adopt_owner(name);
        offers_ = true;
        availability_ = Availability::Unknown;
        create_session_at_start();
      }
    }
    watch_ = g_bus_watch_name_on_connection(bus_.get(), kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &PortalKeys::on_owner_appeared, &PortalKeys::on_owner_vanished, this,
                                            nullptr);
  }

  ~PortalKeys() override {
    if (cancel_) g_cancellable_cancel(cancel_.get());
    if (watch_) g_bus_unwatch_name(watch_);
    drop_request();
    unsubscribe(activated_);
    unsubscribe(session_closed_);
    close_session();
  }

  // Answered at once. "bound" means the portal has the combination to bind: the desktop may
  // still ask the user, and a refusal keeps the previous combination working (logged). Until
  // the program holds a session (a portal that appeared after the start is still being asked,
  // or could not make one) the answer is "unavailable", so the panel never says less than true.
  ShortcutState bind(const hotkey::Accelerator& accelerator) override {
    if (!bus_ || availability_ != Availability::Yes) return ShortcutState::Unavailable;
    const std::optional<std::string> trigger = portal_trigger(accelerator);
    if (!trigger) return ShortcutState::Invalid;
    wanted_ = *trigger;
    advance();
    return ShortcutState::Bound;
  }

  // Wayland lets no program hand the keyboard to another one's window.
  Status return_focus() override { return {}; }

  // Debian 12's portal offers the interface with a backend that has none: only a session made
  // says the desktop binds keys through it.
  bool binds_keys() const override { return availability_ == Availability::Yes; }

  // Without the portal the compositor's own configuration binds the key to "--toggle".
  ManualBinding manual_binding(const hotkey::Accelerator& accelerator) const override {
    return compositor_binding(accelerator, toggle_command());
  }

  void set_on_press(std::function<void(std::uint32_t)> on_press) override { on_press_ = std::move(on_press); }

  bool is_active(GtkWindow* window) override {
    return window && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window);
  }

  void activate(GtkWindow* window, std::uint32_t) override {
    if (window) gtk_window_present(window);
  }

 private:
  enum class Availability { Unknown, Yes, No };
  enum class Step { None, CreateSession, BindShortcuts };

  // One request at a time: the session first (made as soon as the portal is known, so that
  // whether it can be had is known before the page asks), then the latest combination asked
  // for. Each answer calls this again, so combinations asked for meanwhile collapse into one.
  void advance() {
    if (step_ != Step::None || availability_ == Availability::No || !offers_ || owner_.empty()) return;
    if (session_.empty()) {
      const std::string token = random_token();
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
      g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(random_token().c_str()));
      send(Step::CreateSession, "CreateSession", g_variant_new("(a{sv})", &options), token);
      return;
    }
    if (!wanted_ || *wanted_ == bound_trigger_) return;
    const std::string token = random_token();
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string("Zibrel Toolbar"));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(wanted_->c_str()));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(sa{sv})", kShortcutId, &shortcut);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    asked_trigger_ = *wanted_;
    send(Step::BindShortcuts, "BindShortcuts",
         g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &list, "", &options), token);
  }

  // The object path the portal answers a request on, known before the call so that the
  // subscription is in place before the answer can come.
  std::string request_path(const std::string& token) const {
    std::string sender = g_dbus_connection_get_unique_name(bus_.get()) + 1;  // without ':'
    for (char& c : sender)
      if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  // The request a method's reply belongs to: one given up meanwhile (timed out, or its portal
  // went away) must not end the one in flight now.
  struct Ticket {
    PortalKeys* self;
    unsigned request;
  };

  void send(Step step, const char* method, GVariant* parameters, const std::string& token) {
    step_ = step;
    ++request_number_;
    watch_request(request_path(token));
    timer_ = g_timeout_add(kResponseWaitMs, &PortalKeys::on_request_timeout, this);
    // Sent to the owner's unique name, so the call reaches the connection whose answers count.
    auto ticket = std::make_unique<Ticket>(Ticket{this, request_number_});
    g_dbus_connection_call(bus_.get(), owner_.c_str(), kPortalPath, kInterface, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_.get(),
                           &PortalKeys::on_request_sent, ticket.release());
  }

  void watch_request(const std::string& path) {
    unsubscribe(response_);
    request_ = path;
    response_ = g_dbus_connection_signal_subscribe(bus_.get(), owner_.c_str(), kRequestInterface, "Response",
                                                   path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                   &PortalKeys::on_response, this, nullptr);
  }

  static void on_request_sent(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(data));
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    const GErrorPtr error(raw);
    if (is_cancelled(raw)) return;  // the object is going away
    PortalKeys* self = ticket->self;
    if (self->step_ == Step::None || ticket->request != self->request_number_) return;
    if (!reply) {
      std::fprintf(stderr, "zibrel-toolbar: global shortcut: the portal refused the request: %s\n",
                   error ? error->message : "?");
      self->give_up();
      return;
    }
    // A portal older than the handle tokens answers on a path of its own choosing.
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    if (path && self->request_ != path) self->watch_request(path);
  }

  static void on_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalKeys*>(data);
    if (!sender || self->owner_ != sender) return;
    if (self->step_ == Step::None || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* raw_results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &raw_results);
    const VariantPtr results(raw_results);
    const Step step = self->step_;
    if (step == Step::CreateSession) {
      const gchar* handle = nullptr;
      if (code == 0 && (g_variant_lookup(results.get(), "session_handle", "&s", &handle) ||
                        g_variant_lookup(results.get(), "session_handle", "&o", &handle)) &&
          g_variant_is_object_path(handle)) {
        self->keep_session(handle);
      } else {
        std::fprintf(stderr, "zibrel-toolbar: global shortcut: the portal made no session (answer %u)\n", code);
        self->give_up();
        return;
      }
    } else if (code == 0) {
      self->bound_trigger_ = self->asked_trigger_;
    } else {
      // The user declined, or the desktop could not: the session keeps its earlier binding.
      std::fprintf(stderr, "zibrel-toolbar: global shortcut: the desktop did not bind the combination (answer %u)\n",
                   code);
      self->give_up();
      return;
    }
    self->finish_request();
  }

  static gboolean on_request_timeout(gpointer data) {
    auto* self = static_cast<PortalKeys*>(data);
    self->timer_ = 0;
    std::fprintf(stderr, "zibrel-toolbar: global shortcut: no answer from the portal; request given up\n");
    if (!self->request_.empty())
      g_dbus_connection_call(self->bus_.get(), self->owner_.c_str(), self->request_.c_str(), kRequestInterface,
                             "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr,
                             nullptr);
    self->give_up();
    return G_SOURCE_REMOVE;
  }

  // A request that failed is not sent again on its own (a refusing portal would be asked in a
  // loop); the next bind asks again, and a newer combination waiting is still sent.
  void give_up() {
    if (step_ == Step::CreateSession) availability_ = Availability::No;
    if (step_ == Step::CreateSession || wanted_ == asked_trigger_) wanted_.reset();
    finish_request();
  }

  void finish_request() {
    drop_request();
    advance();
  }

  void drop_request() {
    step_ = Step::None;
    unsubscribe(response_);
    request_.clear();
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
  }

  void keep_session(const std::string& handle) {
    session_ = handle;
    availability_ = Availability::Yes;
    bound_trigger_.clear();
    unsubscribe(session_closed_);
    session_closed_ = g_dbus_connection_signal_subscribe(bus_.get(), owner_.c_str(), kSessionInterface, "Closed",
                                                         session_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                         &PortalKeys::on_session_closed, this, nullptr);
  }

  // The desktop ended the session (the user revoked it): a new one is made, and holds nothing
  // until the page asks again.
  static void on_session_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                gpointer data) {
    auto* self = static_cast<PortalKeys*>(data);
    self->unsubscribe(self->session_closed_);
    self->session_.clear();
    self->bound_trigger_.clear();
    self->wanted_.reset();  // bound again when the page asks, not behind the user's back
    self->availability_ = Availability::Unknown;
    self->advance();
  }

  void close_session() {
    if (session_.empty() || !bus_ || owner_.empty()) return;
    g_dbus_connection_call(bus_.get(), owner_.c_str(), session_.c_str(), kSessionInterface, "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
    session_.clear();
  }

  void unsubscribe(guint& id) {
    if (id && bus_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    id = 0;
  }

  // At start, before any page: the session is asked for and its answer waited for on a context
  // of our own (no other event of the program runs meanwhile), at most kStartProbeMs. Without
  // an answer by then it is asked for again in the background.
  void create_session_at_start() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    struct Answer {
      bool done = false;
      guint32 code = 2;
      std::string handle;
    } answer;
    const std::string token = random_token();
    const guint sub = g_dbus_connection_signal_subscribe(
        bus_.get(), owner_.c_str(), kRequestInterface, "Response", request_path(token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          auto* a = static_cast<Answer*>(data);
          if (a->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
          GVariant* raw_results = nullptr;
          g_variant_get(parameters, "(u@a{sv})", &a->code, &raw_results);
          const VariantPtr results(raw_results);
          const gchar* handle = nullptr;
          if (g_variant_lookup(results.get(), "session_handle", "&s", &handle) ||
              g_variant_lookup(results.get(), "session_handle", "&o", &handle))
            a->handle = handle;
          a->done = true;
        },
        &answer, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(random_token().c_str()));
    VariantPtr reply(g_dbus_connection_call_sync(bus_.get(), owner_.c_str(), kPortalPath, kInterface, "CreateSession",
                                                 g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"),
                                                 G_DBUS_CALL_FLAGS_NONE, kStartProbeMs, nullptr, nullptr));
    const gint64 deadline = g_get_monotonic_time() + gint64{kStartProbeMs} * 1000;
    while (reply && !answer.done && g_get_monotonic_time() < deadline) {
      GSource* tick = g_timeout_source_new(50);
      g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(tick, context);
      g_main_context_iteration(context, TRUE);
      g_source_destroy(tick);
      g_source_unref(tick);
    }
    g_dbus_connection_signal_unsubscribe(bus_.get(), sub);
    g_main_context_pop_thread_default(context);
    // Whatever the private context still holds (the subscription's last reference) goes with it.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
    if (answer.done && answer.code == 0 && g_variant_is_object_path(answer.handle.c_str())) {
      keep_session(answer.handle);
    } else if (answer.done || !reply) {
      std::fprintf(stderr, "zibrel-toolbar: global shortcut: the portal made no session (answer %u)\n", answer.code);
      availability_ = Availability::No;
    } else {
      advance();
    }
  }

  // Its signals are taken from this connection alone.
  void adopt_owner(const std::string& owner) {
    owner_ = owner;
    activated_ = g_dbus_connection_signal_subscribe(bus_.get(), owner_.c_str(), kInterface, "Activated", kPortalPath,
                                                    nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalKeys::on_activated, this,
                                                    nullptr);
  }

  // A portal (re)started: whatever the previous one held went with it, and the combination asked
  // for is bound anew once the new one says it offers global shortcuts.
  static void on_owner_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<PortalKeys*>(data);
    if (self->probed_owner_ == owner) return;  // the one asked at start: its answer stands
    self->probed_owner_ = owner;
    self->forget_portal();
    self->adopt_owner(owner);
    self->availability_ = Availability::Unknown;
    if (self->bound_trigger_.empty() && !self->wanted_ && !self->last_trigger_.empty())
      self->wanted_ = self->last_trigger_;
    g_dbus_connection_call(bus, owner, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, self->cancel_.get(), &PortalKeys::on_version, self);
  }

  static void on_version(GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    const GErrorPtr error(raw);
    if (is_cancelled(raw)) return;
    auto* self = static_cast<PortalKeys*>(data);
    if (!reply) {
      std::fprintf(stderr, "zibrel-toolbar: global shortcut: the desktop portal offers no global shortcuts\n");
      self->availability_ = Availability::No;
      return;
    }
    self->offers_ = true;
    self->availability_ = Availability::Unknown;
    self->advance();
  }

  // No portal (never started, or gone): binds say "unavailable" until one appears.
  static void on_owner_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<PortalKeys*>(data);
    self->availability_ = Availability::No;
    self->forget_portal();
  }

  void forget_portal() {
    if (!bound_trigger_.empty()) last_trigger_ = bound_trigger_;
    else if (wanted_) last_trigger_ = *wanted_;
    drop_request();
    unsubscribe(activated_);
    unsubscribe(session_closed_);
    session_.clear();
    bound_trigger_.clear();
    owner_.clear();
    offers_ = false;
  }

  static void on_activated(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalKeys*>(data);
    // The subscription names the owner already; checked again so that no GLib version's
    // matching of senders decides alone.
    if (!sender || self->owner_ != sender) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    guint64 timestamp = 0;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
    if (self->session_.empty() || self->session_ != session || std::string(id) != kShortcutId || !self->on_press_)
      return;
    self->on_press_(static_cast<std::uint32_t>(timestamp));
  }

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancel_;
  Availability availability_ = Availability::No;
  guint watch_ = 0;
  std::string owner_;  // the portal's unique name while it runs and offers global shortcuts
  std::string probed_owner_;  // the last owner asked what it offers
  bool offers_ = false;       // the owner has global shortcuts
  guint activated_ = 0;
  guint session_closed_ = 0;
  std::string session_;
  std::string bound_trigger_;              // what the session holds
  std::optional<std::string> wanted_;      // what the page asked for last
  std::string asked_trigger_;              // what the request in flight asks for
  std::string last_trigger_;               // carried over a portal restart
  Step step_ = Step::None;
  unsigned request_number_ = 0;
  std::string request_;
  guint response_ = 0;
  guint timer_ = 0;
  std::function<void(std::uint32_t)> on_press_;
};

}  // namespace

std::unique_ptr<GlobalKeysX11> make_portal_keys() { return std::make_unique<PortalKeys>(); }

}  // namespace zb::linux_platform
