/*
 * Keeps a map, by desktop id, of the applications GIO says should be shown, and answers listings,
 * icons and launches from it. GIO's change signal only raises an atomic flag; the next listing or
 * launch lowers it and rebuilds the map under the mutex, while an icon request uses the map as it
 * stands. Launches take their own reference to the entry under the lock and start the program
 * after releasing it, so a slow start holds up no other call.
 */
#include "linux/system/apps_gio.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"
#include "services/app_ids.hpp"
#include "services/icon_data.hpp"

namespace zb::linux_platform {
namespace {

// --- applications ------------------------------------------------------------------------------

struct Shown {
  GObjectPtr<GAppInfo> info;
  std::string name;
  std::vector<std::string> also;       // generic name, keywords, the program's file name
  std::vector<AppAction> actions;      // the entry's Actions=, by identifier and name
  std::string icon_key;               // the icon's serialised form, to keep its drawing across refreshes
  std::string program;                // the program the entry runs, as it names it
  std::string path;                   // where that program is found on the search path
  // Unset means not tried yet; an empty string means tried without a usable result, so the lookup
  // is not repeated.
  std::optional<std::string> icon;    // drawn on first use
};

class GioInstalledApps : public InstalledApps {
 public:
  explicit GioInstalledApps(InstalledAppsOptions options) : options_(std::move(options)) {
    monitor_.reset(g_app_info_monitor_get());
    // The handler is given the address of `stale_`, so this object has to stay where it is in
    // memory until the destructor disconnects it.
    changed_handler_ = g_signal_connect(monitor_.get(), "changed", G_CALLBACK(on_changed), &stale_);
  }
  // GIO can keep the monitor alive after this reference is gone, and a signal arriving then would
  // write to a destroyed flag.
  ~GioInstalledApps() override { g_signal_handler_disconnect(monitor_.get(), changed_handler_); }
  GioInstalledApps(const GioInstalledApps&) = delete;
  GioInstalledApps& operator=(const GioInstalledApps&) = delete;

  Result<std::vector<InstalledApp>> all() override {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh_if_stale();
    std::vector<InstalledApp> out;
    out.reserve(shown_.size());
    // Entries come out in the order of their ids and as copies, so the caller holds nothing that a
    // later refresh could change.
    for (const auto& [id, shown] : shown_) out.push_back(InstalledApp{id, shown.name, {}, shown.also, shown.actions, shown.program, shown.path});
    return out;
  }

  std::string icon(const std::string& id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The pointer leads into the map and is good only under this lock and until the next refresh.
    // Before any refresh has run, the map may be empty and the lookup goes to GIO.
    Shown* s = find_shown(id);
    if (!s) return {};
    if (!s->icon) {
      // The same theme lookup and file checks as "app_icon"; an application without a usable
      // icon is listed with none.
      const IconSourceOptions icon_options{options_.icon_theme, static_cast<unsigned>(options_.icon_size)};
      s->icon = icon_data_url_for_gicon(g_app_info_get_icon(s->info.get()), icon_options).value_or(std::string());
    }
    return *s->icon;
  }

  Status launch_action(const std::string& id, const std::string& action) override {
    GObjectPtr<GAppInfo> info;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      refresh_if_stale();
      const Shown* s = find_shown(id);
      if (!s) return Error{std::string(services::kUnknownAppId)};
      // A refresh on another thread may drop this entry once the lock is released; the extra
      // reference keeps the application info alive until the launch is over.
      info.reset(G_APP_INFO(g_object_ref(s->info.get())));
    }
    auto* desktop = G_DESKTOP_APP_INFO(info.get());
    bool declared = false;
    // GIO accepts only action names that the entry itself declares, so the name is compared
    // exactly with that list. An action left out of the listing for want of a name still passes.
    if (const char* const* actions = g_desktop_app_info_list_actions(desktop))
      for (const char* const* a = actions; *a && !declared; ++a) declared = action == *a;
    if (!declared) return Error{std::string(services::kUnknownAppAction)};
    // The action's own command line, split by GIO without a shell; GIO reports no failure.
    const GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    g_desktop_app_info_launch_action(desktop, action.c_str(), context.get());
    return {};
  }

  Status launch(const std::string& id) override {
    GObjectPtr<GAppInfo> info;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      refresh_if_stale();
      const Shown* s = find_shown(id);
      if (!s) return Error{std::string(services::kUnknownAppId)};
      info.reset(G_APP_INFO(g_object_ref(s->info.get())));
    }
    // No files and no URIs: the entry's own command line, split by GIO without a shell.
    const GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    GError* raw = nullptr;
    // A failure is reported with GIO's own message, and as an unknown id only when there is none.
    if (!g_app_info_launch(info.get(), nullptr, context.get(), &raw)) {
      const GErrorPtr error(raw);
      return Error{error && error->message ? std::string(error->message) : std::string(services::kUnknownAppId)};
    }
    return {};
  }

 private:
  // Takes no lock, so the thread that delivers the signal does not wait while an icon is drawn or
  // the map is rebuilt.
  static void on_changed(GAppInfoMonitor*, gpointer stale) { static_cast<std::atomic<bool>*>(stale)->store(true); }

  // `info` must be a GDesktopAppInfo, which both callers make sure of. The result holds its own
  // reference, so the caller still releases the one it has.
  static Shown make_shown(GAppInfo* info) {
    Shown s;
    s.info.reset(G_APP_INFO(g_object_ref(info)));
    const char* name = g_app_info_get_name(info);
    s.name = name ? name : "";
    auto* desktop = G_DESKTOP_APP_INFO(info);
    if (const char* generic = g_desktop_app_info_get_generic_name(desktop)) s.also.emplace_back(generic);
    if (const char* const* keywords = g_desktop_app_info_get_keywords(desktop))
      for (const char* const* k = keywords; *k; ++k) s.also.emplace_back(*k);
    if (const char* const* actions = g_desktop_app_info_list_actions(desktop))
      for (const char* const* a = actions; *a; ++a) {
        const GCharPtr action_name(g_desktop_app_info_get_action_name(desktop, *a));
        if (action_name && *action_name.get()) s.actions.push_back(AppAction{*a, action_name.get()});
      }
    if (const char* exe = g_app_info_get_executable(info)) {
      const GCharPtr base(g_path_get_basename(exe));
      // For an entry that runs "/usr/bin/editor" this adds "editor", while `program` below keeps
      // the full text.
      if (base) s.also.emplace_back(base.get());
    }
    if (const char* program = g_app_info_get_executable(info); program && *program) {
      s.program = program;
      // A program that is not found or not executable leaves `path` empty; the entry is listed all
      // the same.
      const GCharPtr found(g_find_program_in_path(program));
      if (found) s.path = found.get();
    }
    if (GIcon* icon = g_app_info_get_icon(info)) {
      const GCharPtr key(g_icon_to_string(icon));
      if (key) s.icon_key = key.get();
    }
    return s;
  }

  void refresh_if_stale() {
    // The flag is lowered before GIO is read. A change signalled during the reading raises it
    // again and the next call reads once more; lowered afterwards, that change would be lost.
    if (!stale_.exchange(false)) return;
    std::map<std::string, Shown> fresh;
    GList* all = g_app_info_get_all();
    for (GList* l = all; l; l = l->next) {
      auto* info = static_cast<GAppInfo*>(l->data);
      const char* id = g_app_info_get_id(info);
      if (!id || !G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
      Shown s = make_shown(info);
      // An icon already drawn is moved over when the entry still names the same one, so a refresh
      // redraws only what differs. The old entry can be emptied because its map is about to be
      // replaced.
      if (const auto old = shown_.find(id); old != shown_.end() && old->second.icon_key == s.icon_key)
        s.icon = std::move(old->second.icon);
      fresh.emplace(id, std::move(s));
    }
    // Frees the list along with GIO's references; the entries kept in `fresh` hold their own.
    g_list_free_full(all, g_object_unref);
    // This ends every pointer got from find_shown, so a caller must refresh first and look up
    // afterwards, within one hold of the lock.
    shown_ = std::move(fresh);
  }

  // An entry installed since the last refresh may be found by GIO's search before its change
  // reaches the monitor's thread; it is checked by the same rules and kept.
  Shown* find_shown(const std::string& id) {
    if (const auto it = shown_.find(id); it != shown_.end()) return &it->second;
    const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
    if (!info || !g_app_info_should_show(G_APP_INFO(info.get()))) return nullptr;
    // The added entry lasts until the next refresh, which rebuilds the map from GIO's list alone.
    // Adding to a std::map leaves pointers to its other entries valid.
    return &shown_.emplace(id, make_shown(G_APP_INFO(info.get()))).first->second;
  }

  InstalledAppsOptions options_;
  GObjectPtr<GAppInfoMonitor> monitor_;
  gulong changed_handler_ = 0;
  // Starts raised, so the first listing or launch fills the map.
  std::atomic<bool> stale_{true};
  // Guards `shown_` and the entries in it; `stale_` is atomic and is set without it.
  std::mutex mutex_;
  std::map<std::string, Shown> shown_;
};

}  // namespace

std::unique_ptr<InstalledApps> make_gio_installed_apps(InstalledAppsOptions options) {
  return std::make_unique<GioInstalledApps>(std::move(options));
}

}  // namespace zb::linux_platform
