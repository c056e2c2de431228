/*
 * Puts the program's icon in the notification area and passes left clicks and menu choices to two
 * callbacks. Creation tries an item on the session bus when a watcher is there, then a GTK status
 * icon, and natively on Wayland settles for a tray without an icon. Both icon classes build the
 * same GTK menu, whose entries hold a raw pointer to the handlers, so the handlers must stay in
 * place until the menu is destroyed. The bus variant goes on following the watcher and puts up or
 * takes down a status icon as it goes and comes.
 */
#include "linux/tray/tray_linux.hpp"

#include <gtk/gtk.h>

#include <cstdio>

#include "assets.hpp"
#include "linux/system/glib_handles.hpp"
#include "linux/shell/layer_shell_wayland.hpp"
#include "linux/tray/tray_sni.hpp"

namespace zb::linux_platform {
namespace {

// g_bytes_new copies the pixels and the pixbuf keeps its own reference to that copy, so the span
// need not outlive the call. The caller owns the result. Rows are read without padding, kIconSide
// * 4 bytes each, which is why Tray::create checks the size before a tray is built.
GdkPixbuf* pixbuf_from_rgba(std::span<const std::uint8_t> rgba) {
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide, kIconSide, kIconSide * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

struct MenuHandlers {
  std::function<void(const std::string&, MenuOrigin)> on_menu;
  std::function<void()> on_left_release;
};

void on_item_activate(GtkMenuItem* item, gpointer data) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "zb-id"));
  static_cast<MenuHandlers*>(data)->on_menu(id ? id : "", MenuOrigin::OwnMenu);
}

// A menu's popup window holds it too; destroying it is what takes both away, and with them
// the pointer to the handlers.
void destroy_menu(gpointer menu) {
  if (!menu) return;
  gtk_widget_destroy(GTK_WIDGET(menu));
  g_object_unref(menu);
}

// Returns a floating reference: the caller sinks it and later gives it back through
// destroy_menu().
GtkWidget* build_menu(const TrayOptions& options, MenuHandlers* handlers) {
  GtkWidget* menu = gtk_menu_new();
  const std::pair<const char*, const std::string*> entries[] = {{"show", &options.show_text},
                                                                {"quit", &options.quit_text}};
  for (const auto& [id, text] : entries) {
    GtkWidget* item = gtk_menu_item_new_with_label(text->c_str());
    // The entry owns this copy of the identifier and frees it when it goes; on_item_activate()
    // reads it back by the same key.
    g_object_set_data_full(G_OBJECT(item), "zb-id", g_strdup(id), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), handlers);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  return menu;
}

// XEmbed icons live in an X11 tray; a program running natively on Wayland has none to go to.
bool xembed_possible() { return !native_wayland(); }

// The X display the program draws on, where clicks can be seen; nullptr natively on Wayland.
const char* x_display_name() {
  GdkDisplay* display = gdk_display_get_default();
  return display && !native_wayland() ? gdk_display_get_name(display) : nullptr;
}

// Natively on Wayland without a status notifier watcher: no icon at all, said once on start.
class NoIconTray : public Tray {
 public:
  const char* kind() const override { return "none"; }
};

// GtkStatusIcon is deprecated in GTK 3; the warnings are silenced for this class alone.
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
    // The menu must point at the member handlers_, since the constructor's argument has been moved
    // from. Sinking the reference keeps the menu alive between popups.
    menu_ = g_object_ref_sink(build_menu(options, &handlers_));
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_release), this);
    g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup), this);
    gtk_status_icon_set_visible(icon_.get(), TRUE);
  }
  ~StatusIconTray() override {
    // Runs before the members are destroyed, so the menu entries are gone before the handlers_
    // they point at.
    destroy_menu(menu_);
  }
  const char* kind() const override { return "xembed"; }

 private:
  void popup() { gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr); }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIconTray*>(self);
    // FALSE leaves the release of another button to further handlers; TRUE below ends the handling
    // of a left release.
    if (event->button != 1 || event->type != GDK_BUTTON_RELEASE) return FALSE;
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

// The item on the session bus while a watcher takes it; the XEmbed icon of our own while none
// does (the watcher went away, or refused the item), so the way back to the bar never goes.
class SniTray : public Tray {
 public:
  // Options and pixels are copied because the fallback icon may be built from them long after the
  // arguments are gone.
  SniTray(const TrayOptions& options, std::span<const std::uint8_t> rgba, MenuHandlers handlers)
      : options_(options), rgba_(rgba.begin(), rgba.end()), handlers_(std::move(handlers)) {
    menu_ = g_object_ref_sink(build_menu(options, &handlers_));
  }
  ~SniTray() override {
    destroy_menu(menu_);
  }

  // Kept apart from the constructor so that a failure comes back as a Status and the caller can
  // choose another icon. The callbacks capture this, so the tray must not move afterwards.
  Status start() {
    SniCallbacks callbacks;
    callbacks.activate = [this] { handlers_.on_left_release(); };
    callbacks.menu_entry = [this](const std::string& id) { handlers_.on_menu(id, MenuOrigin::Bus); };
    callbacks.context_menu = [this] { gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr); };
    callbacks.watcher = [this](bool registered) { on_watcher(registered); };
    auto item = SniItem::create(options_.id, options_.tooltip, rgba_,
                                {{"show", options_.show_text}, {"quit", options_.quit_text}}, std::move(callbacks),
                                x_display_name());
    if (!item) return make_error(item.error());
    item_ = std::move(item.value());
    return {};
  }
  const char* kind() const override { return "sni"; }

 private:
  // False arrives both when the watcher is missing and when it refuses the item, and may come
  // repeatedly. An existing fallback is kept, so a second false neither adds an icon nor logs
  // again.
  void on_watcher(bool registered) {
    if (registered) {
      fallback_.reset();
    } else if (!fallback_ && xembed_possible()) {
      std::fprintf(stderr, "zibrel-toolbar: tray: no status notifier watcher, using an XEmbed icon\n");
      // The fallback gets its own copy of the handlers, and its menu points at that copy.
      fallback_ = std::make_unique<StatusIconTray>(options_, rgba_, handlers_);
    }
  }

  TrayOptions options_;
  std::vector<std::uint8_t> rgba_;
  MenuHandlers handlers_;
  gpointer menu_ = nullptr;
  // Declared after handlers_ and so destroyed before it, as the item's callbacks use the handlers.
  std::unique_ptr<SniItem> item_;
  std::unique_ptr<StatusIconTray> fallback_;
};

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(const TrayOptions& options, std::span<const std::uint8_t> rgba32,
                                           std::function<void(const std::string&, MenuOrigin)> on_menu,
                                           std::function<void()> on_left_release) {
  if (rgba32.size() != kIconBytes) return Error{"icône d'application manquante dans la config"};
  MenuHandlers handlers{std::move(on_menu), std::move(on_left_release)};
  try {
    if (status_notifier_watcher_present()) {
      // The handlers are copied here, not moved: if start() fails, the status icon below still
      // needs them. The failed tray is destroyed at the end of this block, before the other icon
      // is made.
      auto tray = std::make_unique<SniTray>(options, rgba32, handlers);
      if (Status st = tray->start(); st) return std::unique_ptr<Tray>(std::move(tray));
      else std::fprintf(stderr, "zibrel-toolbar: tray: %s; using an XEmbed icon\n", st.error().c_str());
    }
    if (!xembed_possible()) {
      std::fprintf(stderr, "zibrel-toolbar: tray: no status notifier watcher, and no XEmbed tray under Wayland\n");
      return std::unique_ptr<Tray>(std::make_unique<NoIconTray>());
    }
    return std::unique_ptr<Tray>(std::make_unique<StatusIconTray>(options, rgba32, std::move(handlers)));
  } catch (const std::exception& e) {
    return Error{std::string("tray: ") + e.what()};
  }
}

}  // namespace zb::linux_platform
