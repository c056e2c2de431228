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

std::string folded(const char* text) {
  if (!text) return {};
  const GCharPtr f(g_utf8_casefold(text, -1));
  return f ? std::string(f.get()) : std::string();
}

// --- applications ------------------------------------------------------------------------------

struct Shown {
  GObjectPtr<GAppInfo> info;
  std::string name;
  std::string folded_name;
  std::string icon_key;               // the icon's serialised form, to keep its drawing across refreshes
  std::string program;                // the program the entry runs, as it names it
  std::string path;                   // where that program is found on the search path
  std::optional<std::string> icon;    // drawn on first use
};

class GioInstalledApps : public InstalledApps {
 public:
  explicit GioInstalledApps(InstalledAppsOptions options) : options_(std::move(options)) {
    monitor_.reset(g_app_info_monitor_get());
    changed_handler_ = g_signal_connect(monitor_.get(), "changed", G_CALLBACK(on_changed), &stale_);
  }
  ~GioInstalledApps() override { g_signal_handler_disconnect(monitor_.get(), changed_handler_); }
  GioInstalledApps(const GioInstalledApps&) = delete;
  GioInstalledApps& operator=(const GioInstalledApps&) = delete;

  Result<std::vector<InstalledApp>> search(const std::string& query, std::size_t limit) override {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh_if_stale();
    std::vector<std::string> ids;
    auto add = [&](const std::string& id) {
      if (ids.size() < limit && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    // GIO's ranking: groups of equally good matches, best group first, each group sorted by id.
    gchar*** groups = g_desktop_app_info_search(query.c_str());
    for (gchar*** g = groups; g && *g; ++g) {
      for (gchar** id = *g; *id; ++id)
        if (find_shown(*id)) add(*id);
      g_strfreev(*g);
    }
    g_free(groups);
    // GIO matches the starts of words; a text inside a name comes after them.
    if (ids.size() < limit) {
      const std::string q = folded(query.c_str());
      for (const auto& [id, shown] : shown_)
        if (shown.folded_name.find(q) != std::string::npos) add(id);
    }
    std::vector<InstalledApp> out;
    for (const std::string& id : ids) {
      Shown& s = shown_.at(id);
      if (!s.icon) {
        // The same theme lookup and file checks as "app_icon"; an application without a usable
        // icon is listed with none.
        const IconSourceOptions icon_options{options_.icon_theme, static_cast<unsigned>(options_.icon_size)};
        s.icon = icon_data_url_for_gicon(g_app_info_get_icon(s.info.get()), icon_options).value_or(std::string());
      }
      out.push_back(InstalledApp{id, s.name, *s.icon, s.program, s.path});
    }
    return out;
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
    if (!g_app_info_launch(info.get(), nullptr, context.get(), &raw)) {
      const GErrorPtr error(raw);
      return Error{error && error->message ? std::string(error->message) : std::string(services::kUnknownAppId)};
    }
    return {};
  }

 private:
  static void on_changed(GAppInfoMonitor*, gpointer stale) { static_cast<std::atomic<bool>*>(stale)->store(true); }

  static Shown make_shown(GAppInfo* info) {
    Shown s;
    s.info.reset(G_APP_INFO(g_object_ref(info)));
    const char* name = g_app_info_get_name(info);
    s.name = name ? name : "";
    s.folded_name = folded(name);
    if (const char* program = g_app_info_get_executable(info); program && *program) {
      s.program = program;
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
    if (!stale_.exchange(false)) return;
    std::map<std::string, Shown> fresh;
    GList* all = g_app_info_get_all();
    for (GList* l = all; l; l = l->next) {
      auto* info = static_cast<GAppInfo*>(l->data);
      const char* id = g_app_info_get_id(info);
      if (!id || !G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
      Shown s = make_shown(info);
      if (const auto old = shown_.find(id); old != shown_.end() && old->second.icon_key == s.icon_key)
        s.icon = std::move(old->second.icon);
      fresh.emplace(id, std::move(s));
    }
    g_list_free_full(all, g_object_unref);
    shown_ = std::move(fresh);
  }

  // An entry installed since the last refresh may be found by GIO's search before its change
  // reaches the monitor's thread; it is checked by the same rules and kept.
  const Shown* find_shown(const std::string& id) {
    if (const auto it = shown_.find(id); it != shown_.end()) return &it->second;
    const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
    if (!info || !g_app_info_should_show(G_APP_INFO(info.get()))) return nullptr;
    return &shown_.emplace(id, make_shown(G_APP_INFO(info.get()))).first->second;
  }

  InstalledAppsOptions options_;
  GObjectPtr<GAppInfoMonitor> monitor_;
  gulong changed_handler_ = 0;
  std::atomic<bool> stale_{true};
  std::mutex mutex_;
  std::map<std::string, Shown> shown_;
};

}  // namespace

std::unique_ptr<InstalledApps> make_gio_installed_apps(InstalledAppsOptions options) {
  return std::make_unique<GioInstalledApps>(std::move(options));
}

}  // namespace zb::linux_platform
