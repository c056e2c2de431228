/*
 * Puts the program's icon in the notification area and turns clicks on it into two callbacks.
 * Tray::create checks the image size, asks the session bus whether a StatusNotifierWatcher has an
 * owner, then builds an AppIndicator tray if so and a GtkStatusIcon tray otherwise. Both use
 * build_menu, whose entries carry the identifier that on_item_activate passes on. The GTK signals
 * hold raw pointers into the tray object, so it must stay at one address while its menu can fire.
 * All of this belongs on the thread that runs the GTK main loop.
 */
#include "linux/tray_linux.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>

#include "assets.hpp"
#include "linux/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

// Asks the bus daemon itself, so the question does not start a watcher that is not running. No
// session bus, an error, or no reply within 1000 ms all count as no watcher, which leads create to
// the XEmbed icon.
bool status_notifier_watcher_present() {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// The pixbuf reads rows of kIconSide * 4 bytes, so a shorter span would be read past its end;
// create checks the size first. g_bytes_new copies the pixels and the pixbuf keeps its own
// reference to the copy, so the span may end before it. The caller owns the returned reference.
GdkPixbuf* pixbuf_from_rgba(std::span<const std::uint8_t> rgba) {
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide, kIconSide, kIconSide * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

struct MenuHandlers {
  std::function<void(const std::string&)> on_menu;
  std::function<void()> on_left_release;
};

void on_item_activate(GtkMenuItem* item, gpointer data) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "zb-id"));
  static_cast<MenuHandlers*>(data)->on_menu(id ? id : "");
}

// Each entry's signal keeps `handlers` without owning it, so it must outlive the menu. The menu
// comes back with a floating reference, which the caller has to hand to an owner or sink.
GtkWidget* build_menu(const TrayOptions& options, MenuHandlers* handlers) {
  GtkWidget* menu = gtk_menu_new();
  const std::pair<const char*, const std::string*> entries[] = {{"show", &options.show_text},
                                                                {"quit", &options.quit_text}};
  for (const auto& [id, text] : entries) {
    GtkWidget* item = gtk_menu_item_new_with_label(text->c_str());
    // The item owns this copy of the identifier, and g_free releases it with the item.
    g_object_set_data_full(G_OBJECT(item), "zb-id", g_strdup(id), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), handlers);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  return menu;
}

class IndicatorTray : public Tray {
 public:
  IndicatorTray(const TrayOptions& options, std::span<const std::uint8_t> rgba, MenuHandlers handlers)
      : handlers_(std::move(handlers)) {
    // The indicator takes icons by name from a directory; write ours there once.
    std::filesystem::create_directories(options.icon_dir);
    const std::string icon_name = "zibrel-toolbar-tray";
    GObjectPtr<GdkPixbuf> pixbuf(pixbuf_from_rgba(rgba));
    // The file must be called icon_name plus its extension, because the indicator receives only
    // the directory and the bare name.
    const std::string path = options.icon_dir + "/" + icon_name + ".png";
    if (pixbuf) gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr);
    indicator_.reset(app_indicator_new_with_path(options.id.c_str(), icon_name.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, options.icon_dir.c_str()));
    app_indicator_set_title(indicator_.get(), options.tooltip.c_str());
    // The menu gets the address of the member, since the constructor's parameter has been moved
    // from and ends with the constructor.
    menu_ = build_menu(options, &handlers_);
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  }
  const char* kind() const override { return "sni"; }

 private:
  MenuHandlers handlers_;
  GObjectPtr<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;  // owned by the indicator
};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
class StatusIconTray : public Tray {
 public:
  StatusIconTray(const TrayOptions& options, std::span<const std::uint8_t> rgba, MenuHandlers handlers)
      : handlers_(std::move(handlers)) {
    GObjectPtr<GdkPixbuf> pixbuf(pixbuf_from_rgba(rgba));
    icon_.reset(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
    gtk_status_icon_set_name(icon_.get(), options.id.c_str());
    gtk_status_icon_set_title(icon_.get(), options.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon_.get(), options.tooltip.c_str());
    // Sinking the floating reference makes the menu ours, and the destructor drops it: a
    // GtkStatusIcon takes no menu to own.
    menu_ = g_object_ref_sink(build_menu(options, &handlers_));
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_release), this);
    g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup), this);
    gtk_status_icon_set_visible(icon_.get(), TRUE);
  }
  ~StatusIconTray() override {
    if (menu_) g_object_unref(menu_);
  }
  const char* kind() const override { return "xembed"; }

 private:
  void popup() { gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr); }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIconTray*>(self);
    // Button 1 is the left one. Other releases return FALSE, unhandled; a right click reaches the
    // menu through the popup-menu signal instead.
    if (event->button != 1 || event->type != GDK_BUTTON_RELEASE) return FALSE;
    // The tray is used again after this call, so the callback must not destroy it.
    tray->handlers_.on_left_release();
    tray->popup();  // a left click opens the menu as well, as a right click does
    return TRUE;
  }
  static void on_popup(GtkStatusIcon*, guint, guint, gpointer self) { static_cast<StatusIconTray*>(self)->popup(); }

  MenuHandlers handlers_;
  GObjectPtr<GtkStatusIcon> icon_;
  gpointer menu_ = nullptr;
};
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(const TrayOptions& options, std::span<const std::uint8_t> rgba32,
                                           std::function<void(const std::string&)> on_menu,
                                           std::function<void()> on_left_release) {
  if (rgba32.size() != kIconBytes) return Error{"icône d'application manquante dans la config"};
  MenuHandlers handlers{std::move(on_menu), std::move(on_left_release)};
  try {
    // The kind is chosen once, here, and holds for the tray's lifetime.
    if (status_notifier_watcher_present())
      return std::unique_ptr<Tray>(std::make_unique<IndicatorTray>(options, rgba32, std::move(handlers)));
    return std::unique_ptr<Tray>(std::make_unique<StatusIconTray>(options, rgba32, std::move(handlers)));
  } catch (const std::exception& e) {
    // Creating the icon directory can throw, for example; callers get an Error instead of the
    // exception.
    return Error{std::string("tray: ") + e.what()};
  }
}

}  // namespace zb::linux_platform
