/*
 * Publishes the tray icon as an object on the session bus, serves its menu beside it through
 * dbusmenu and registers it with the watcher. Calls on the item are answered at once and act only
 * if the click gate agrees. Menu choices pass a message filter first, which runs on GDBus's worker
 * thread and consults the record of host names and layout requests, the state that the threads
 * share under a mutex. Setup order matters: host tracking comes before the filter, the filter
 * before the menu, and the watcher is told last, when there is something to show.
 */
#include "linux/tray/tray_sni.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets.hpp"
#include "linux/system/glib_handles.hpp"
#include "linux/tray/tray_gate.hpp"

namespace zb::linux_platform {
namespace {

// Used as the bus name to watch and, in the registration call, as the interface name too.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// The names a tray host owns: the watcher's (the hosts of GNOME's extension and of Xfce's panel
// run in the watcher's own process) and those the protocol gives hosts.
bool host_name(std::string_view name) {
  // The prefixes let any host instance match: "org.kde.StatusNotifierHost-1234" counts, while
  // "org.kde.StatusNotifierItem-1234", the form of this program's own name, does not.
  return name == kWatcherName || name.starts_with("org.kde.StatusNotifierHost-") ||
         name.starts_with("org.freedesktop.StatusNotifierHost-");
}

// Who may work the menu over the bus: only a connection that is the tray host (owns one of its
// names) and asked for the menu's layout, as a host does before it shows the menu. Any other
// program on the session bus could otherwise show the bar or end the program by its entries.
// Read on GDBus's worker thread, written there and on the user-interface thread.
class MenuCallers {
 public:
  // The bus reports a name that was given up with an empty new owner. Otherwise the owner is a
  // unique name such as ":1.42", the same form as a message's sender, so may_choose() can compare
  // the two.
  void owner_changed(const std::string& name, const std::string& owner) {
    std::lock_guard lock(mutex_);
    if (owner.empty())
      owners_.erase(name);
    else
      owners_[name] = owner;
  }
  void asked_layout(const std::string& sender) {
    std::lock_guard lock(mutex_);
    // Bounded: a program asking from ever new connections cannot grow it without end.
    if (layout_askers_.size() >= 64) layout_askers_.clear();
    // The set holds 1 to 64 senders after each call. A host dropped by the clearing has to ask for
    // the layout again before its choices pass.
    layout_askers_.insert(sender);
  }
  bool may_choose(const std::string& sender) {
    std::lock_guard lock(mutex_);
    if (!layout_askers_.contains(sender)) return false;
    // Searched by value, because the map is keyed by host name and one connection may own several
    // names.
    for (const auto& [name, owner] : owners_)
      if (owner == sender) return true;
    return false;
  }
  // True the first time only: a program calling in a loop must not fill the log.
  bool first_refusal() {
    std::lock_guard lock(mutex_);
    // The flag is set and its old value returned in one step under the lock, so two callers cannot
    // both be told they are first.
    return !std::exchange(refusal_logged_, true);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> owners_;  // host name → its owner's unique name
  std::set<std::string> layout_askers_;
  bool refusal_logged_ = false;
};

// GDBus checks calls and property reads against this description before it hands them on, so
// on_method() and on_get_property() see declared names only. A property added here needs a branch
// in on_get_property() as well.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The node description is reference-counted but not a GObject, hence a deleter of its own.
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};

// The image as the protocol carries it: one pixmap of 32-bit ARGB in network byte order.
GVariant* pixmaps(const std::vector<std::uint8_t>& argb) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // Without pixels the result is an empty list, not a pixmap with no bytes.
  if (!argb.empty()) {
    // The bytes are copied into the variant, and "@ay" in the next call takes over its floating
    // reference, so nothing is left to release here.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", kIconSide, kIconSide, bytes);
  }
  return g_variant_builder_end(&list);
}

// An empty array has no child to take its type from, so the element type is given.
GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

class DbusSniItem : public SniItem {
 public:
  DbusSniItem(std::string id, std::string title, std::span<const std::uint8_t> rgba, SniCallbacks callbacks)
      : id_(std::move(id)), title_(std::move(title)), callbacks_(std::move(callbacks)) {
    argb_.reserve(rgba.size());
    // Moves alpha from last to first: the bytes 10 20 30 255 become 255 10 20 30. Pushing single
    // bytes gives network order on any machine. The test is written i + 3 < size because size - 3
    // would wrap around on an empty span; it also leaves out an incomplete last pixel.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      argb_.push_back(rgba[i + 3]);
      argb_.push_back(rgba[i]);
      argb_.push_back(rgba[i + 1]);
      argb_.push_back(rgba[i + 2]);
    }
  }

  // Undoes start() as far as it got: each identifier is nonzero only once its step succeeded, so
  // after a failed start the remaining steps are passed over.
  ~DbusSniItem() override {
    if (bus_ && filter_) g_dbus_connection_remove_filter(bus_.get(), filter_);
    if (bus_ && owner_signal_) g_dbus_connection_signal_unsubscribe(bus_.get(), owner_signal_);
    if (watch_) g_bus_unwatch_name(watch_);
    if (bus_ && registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
  }

  Status start(const std::vector<SniMenuEntry>& entries, const char* x_display) {
    // Opened before the item is published, so clicks are being recorded by the time a call can
    // arrive. Without a witness, person_clicked() has only the debounce to go by.
    if (x_display) witness_ = PointerWitness::open(x_display);
    // Shared by the calls below. GLib wants it null on entry, which holds because each failing
    // branch takes the error over and returns.
    GError* raw = nullptr;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus_) {
      const GErrorPtr error(raw);
      return make_error(std::string("session bus: ") + (error ? error->message : "?"));
    }
    node_.reset(g_dbus_node_info_new_for_xml(kItemXml, nullptr));
    // There is no setter, as every property in the description is read-only.
    static const GDBusInterfaceVTable vtable{&DbusSniItem::on_method, &DbusSniItem::on_get_property, nullptr, {}};
    // GDBus runs the two handlers in the main context of the thread that registers the object, so
    // the gate and the witness are used there and need no lock.
    registration_ = g_dbus_connection_register_object(bus_.get(), kItemPath, node_->interfaces[0], &vtable, this,
                                                      nullptr, &raw);
    if (!registration_) {
      const GErrorPtr error(raw);
      return make_error(std::string("status notifier item: ") + (error ? error->message : "?"));
    }

    // The tray host's names and their owners, followed from now on; then the menu's calls are
    // looked at before dbusmenu sees them.
    owner_signal_ = g_dbus_connection_signal_subscribe(
        bus_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &DbusSniItem::on_owner_changed, this, nullptr);
    // Subscribing comes first, so a host that appears while the names are being listed is not
    // missed. The signals wait for the main loop and are therefore applied on top of the list.
    read_host_owners();
    // Added before the menu is exported, so dbusmenu receives no choice that has not passed the
    // filter.
    filter_ = g_dbus_connection_add_filter(bus_.get(), &DbusSniItem::filter_menu_calls, this, nullptr);

    // The menu: dbusmenu serves it on the same connection, so the host finds it beside the item.
    menu_.reset(dbusmenu_server_new(kMenuPath));
    // The tree takes references of its own, to each child and to the root, so these handles may
    // let go at the end of their scope.
    GObjectPtr<DbusmenuMenuitem> root(dbusmenu_menuitem_new());
    for (const SniMenuEntry& e : entries) {
      GObjectPtr<DbusmenuMenuitem> item(dbusmenu_menuitem_new());
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, e.label.c_str());
      // The item owns this copy of the identifier; on_menu_item() reads it back when the entry is
      // chosen.
      g_object_set_data_full(G_OBJECT(item.get()), "zb-id", g_strdup(e.id.c_str()), g_free);
      g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&DbusSniItem::on_menu_item),
                       this);
      dbusmenu_menuitem_child_append(root.get(), item.get());
    }
    // Set once the children are in, so the first layout a host reads is whole.
    dbusmenu_server_set_root(menu_.get(), root.get());

    // A well-known name as the protocol asks, so a restarted watcher finds the item again.
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    // Synchronous, with two seconds at most, because on_watcher_appeared() passes this name to the
    // watcher and the request has to come before that.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, &raw);
    if (!reply) {
      const GErrorPtr error(raw);
      return make_error(std::string("status notifier name: ") + (error ? error->message : "?"));
    }
    g_variant_unref(reply);

    // Registers now if a watcher runs, and again whenever one (re)starts.
    watch_ = g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &DbusSniItem::on_watcher_appeared, &DbusSniItem::on_watcher_vanished, this,
                                            nullptr);
    // Success means that the item is published, not that it is shown: the watcher's answer comes
    // later through callbacks_.watcher.
    return {};
  }

 private:
  // Fills in the hosts that were already running, which no signal will announce. If a call fails,
  // the names concerned stay unknown, and their menu choices are refused until an owner change
  // names them.
  void read_host_owners() {
    GVariant* names = g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!names) return;
    GVariantIter* iter = nullptr;
    g_variant_get(names, "(as)", &iter);
    const gchar* name = nullptr;
    // "&s" borrows the text from names, which must therefore live until the loop is over. The same
    // holds for owner below; owner_changed() copies the string before owner is released.
    while (g_variant_iter_next(iter, "&s", &name)) {
      if (!host_name(name)) continue;
      GVariant* owner = g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name),
                                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                    nullptr);
      // A host may quit between the two calls; it then has no owner and is passed over.
      if (!owner) continue;
      const gchar* unique = nullptr;
      g_variant_get(owner, "(&s)", &unique);
      callers_.owner_changed(name, unique ? unique : "");
      g_variant_unref(owner);
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
  }

  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* params, gpointer data) {
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    // Signals come for every name on the bus, and the test keeps the map to hosts. A host that
    // quits is taken out here, and its choices are refused from then on.
    if (name && host_name(name))
      static_cast<DbusSniItem*>(data)->callers_.owner_changed(name, new_owner ? new_owner : "");
  }

  // On GDBus's worker thread, before any handler: the menu's choices from any connection but
  // the tray host's that asked for the layout are answered with a refusal and go no further.
  static GDBusMessage* filter_menu_calls(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                         gpointer data) {
    // The filter sees the whole traffic of the shared connection, in both directions. It owns the
    // message it is given: returning it passes it on, and returning null stops it, in which case
    // it has to be released here.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const char* path = g_dbus_message_get_path(message);
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    const char* sender = g_dbus_message_get_sender(message);
    // Compared by prefix, so object paths beneath the menu's own are covered as well.
    if (!path || !interface || !member || std::string_view(interface) != kMenuInterface ||
        !std::string_view(path).starts_with(kMenuPath))
      return message;
    auto* self = static_cast<DbusSniItem*>(data);
    const std::string_view m(member);
    if (m == "GetLayout") {
      // Noted before the request goes on, so a host that already has its layout is on record when
      // it sends a choice.
      if (sender) self->callers_.asked_layout(sender);
      return message;
    }
    // These two calls carry the choices. The others, such as those that fetch an entry's
    // properties, are needed to draw the menu and pass freely.
    if (m != "Event" && m != "EventGroup") return message;
    // The sender is the unique name that the bus itself puts on the message; a message without one
    // is refused.
    if (sender && self->callers_.may_choose(sender)) return message;
    if (self->callers_.first_refusal())
      std::fprintf(stderr, "zibrel-toolbar: tray: a menu choice from %s ignored: not the tray host that asked for the "
                           "menu (said once)\n", sender ? sender : "?");
    // An error reply tells the caller at once, where a silent drop would leave it waiting for its
    // timeout.
    GDBusMessage* refusal = g_dbus_message_new_method_error(message, "org.freedesktop.DBus.Error.AccessDenied",
                                                            "menu choices are taken from the tray host only");
    // Sending takes its own reference to the reply, so ours is given back next.
    g_dbus_connection_send_message(bus, refusal, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(refusal);
    g_object_unref(message);
    return nullptr;
  }

  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<DbusSniItem*>(data);
    // Asynchronous, so a slow watcher does not hold up the user interface. The well-known name is
    // sent rather than the object path, and the answer goes to on_registered().
    g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           &DbusSniItem::on_registered, self);
  }

  static void on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw);
    // Wrapped before the branch, so the error is freed on either path; on success it is null.
    const GErrorPtr error(raw);
    auto* self = static_cast<DbusSniItem*>(data);
    if (!reply) {
      std::fprintf(stderr, "zibrel-toolbar: tray: the status notifier watcher refused the icon: %s\n",
                   error ? error->message : "?");
      // A refusal is reported just like a missing watcher, which makes the tray put up its own
      // icon.
      if (self->callbacks_.watcher) self->callbacks_.watcher(false);
      return;
    }
    g_variant_unref(reply);
    if (self->callbacks_.watcher) self->callbacks_.watcher(true);
  }

  // GLib also calls this once after start() when no watcher is running, so the receiver may hear
  // false without a true before it.
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<DbusSniItem*>(data);
    if (self->callbacks_.watcher) self->callbacks_.watcher(false);
  }

  // No click is asked for here: the filter has already decided whether the sender may choose.
  static void on_menu_item(DbusmenuMenuitem* item, guint, gpointer data) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "zb-id"));
    auto* self = static_cast<DbusSniItem*>(data);
    if (self->callbacks_.menu_entry) self->callbacks_.menu_entry(id ? id : "");
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<DbusSniItem*>(data);
    // Answered first: the handlers may run a while (showing the bar) and the host waits.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view m(method);
    // SecondaryActivate (a middle click) and Scroll do nothing, like every other event.
    if (m != "Activate" && m != "ContextMenu") return;
    // Asked only after the method's name is known, so a middle click or a scroll neither spends a
    // click nor starts the debounce.
    if (!self->person_clicked(m)) return;
    if (m == "Activate") {
      if (self->callbacks_.activate) self->callbacks_.activate();
    } else if (self->callbacks_.context_menu) {
      self->callbacks_.context_menu();
    }
  }

  bool person_clicked(std::string_view method) {
    // A default sight has sees = false, so allow() skips the click checks and applies the debounce
    // alone. With a witness, look() waits for one answer from the X server.
    const PointerSight sight = witness_ ? witness_->look() : PointerSight{};
    // GLib's clock counts microseconds and the gate milliseconds: 2500000 becomes 2500.
    if (gate_.allow(sight, g_get_monotonic_time() / 1000)) return true;
    // Once: a program calling in a loop must not fill the log.
    if (!refusal_logged_)
      std::fprintf(stderr, "zibrel-toolbar: tray: %.*s ignored: no click of a person just before it (said once)\n",
                   static_cast<int>(method.size()), method.data());
    refusal_logged_ = true;
    return false;
  }

  // Each value goes back as a floating variant that GDBus takes over. Null is allowed only
  // together with a set error, as on the last lines.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer data) {
    auto* self = static_cast<DbusSniItem*>(data);
    const std::string_view p(property);
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->id_.c_str());
    if (p == "Title") return g_variant_new_string(self->title_.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconPixmap") return pixmaps(self->argb_);
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" || p == "AttentionMovieName" ||
        p == "IconThemePath")
      return g_variant_new_string("");
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return no_pixmaps();
    // The fields are icon name, pixmaps, title and text; the item's title serves as the tip and
    // its own image as the picture.
    if (p == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps(self->argb_), self->title_.c_str(), "");
    // FALSE says that the item takes Activate and is more than a menu, which is what lets a left
    // click show the bar.
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  // name_ stays empty until start() composes it from the process number.
  std::string id_, title_, name_;
  std::vector<std::uint8_t> argb_;
  SniCallbacks callbacks_;
  GObjectPtr<GDBusConnection> bus_;
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node_;
  // Declared after bus_, so the menu server is released before this object's hold on the
  // connection.
  GObjectPtr<DbusmenuServer> menu_;
  // In this and the next three, zero means that the step was not taken; the destructor relies on
  // it.
  guint registration_ = 0;
  guint watch_ = 0;
  guint owner_signal_ = 0;
  guint filter_ = 0;
  MenuCallers callers_;
  std::unique_ptr<PointerWitness> witness_;
  TrayGate gate_;
  // Needs no lock, unlike the flag in MenuCallers: only person_clicked() uses it, and that runs
  // where the item's calls are handled.
  bool refusal_logged_ = false;
};

}  // namespace

// Asks the bus, waiting a second at most for its reply, and counts any failure as no watcher, so
// Tray::create goes on to its other icons. The answer holds for this moment only; later changes
// are followed by the watch set in start().
bool status_notifier_watcher_present() {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply) return false;
  // "b" writes a gboolean, which is an int, so a C++ bool would be too small to receive it.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

Result<std::unique_ptr<SniItem>> SniItem::create(const std::string& id, const std::string& title,
                                                 std::span<const std::uint8_t> rgba32,
                                                 const std::vector<SniMenuEntry>& menu, SniCallbacks callbacks,
                                                 const char* x_display) {
  // Placed on the heap before start(), because the registrations made there keep its address. If
  // start() fails the item is destroyed here, so the caller gets either a published item or the
  // error's text.
  auto item = std::make_unique<DbusSniItem>(id, title, rgba32, std::move(callbacks));
  if (Status st = item->start(menu, x_display); !st) return make_error(st.error());
  return std::unique_ptr<SniItem>(std::move(item));
}

}  // namespace zb::linux_platform
