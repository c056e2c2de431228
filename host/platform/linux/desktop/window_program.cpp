/*
 * Finds the desktop entry that matches a window's program names and turns its icon into a data
 * URL. The search goes through the installed applications once, and a missing application or icon
 * gives an empty string.
 */
#include "linux/desktop/window_program.hpp"

#include <gio/gdesktopappinfo.h>

#include <memory>

#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"

namespace zb::linux_platform {
namespace {

struct AppListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

GObjectPtr<GAppInfo> app_of_window_program(const std::string& instance, const std::string& program) {
  if (instance.empty() && program.empty()) return nullptr;
  const std::string names[] = {ascii_lower(program), ascii_lower(instance)};
  const std::unique_ptr<GList, AppListFree> all(g_app_info_get_all());
  // Borrowed from the list, so a reference is taken on return, before the list releases its own.
  // It holds the first file name match while the scan goes on, because a later entry may still
  // match by StartupWMClass, which wins at once.
  GAppInfo* by_name = nullptr;
  for (GList* l = all.get(); l; l = l->next) {
    if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
    auto* info = G_DESKTOP_APP_INFO(l->data);
    const char* wm_class = g_desktop_app_info_get_startup_wm_class(info);
    for (const std::string& name : names)
      if (!name.empty() && wm_class && ascii_lower(wm_class) == name)
        return GObjectPtr<GAppInfo>(G_APP_INFO(g_object_ref(info)));
    if (by_name) continue;
    const char* id = g_app_info_get_id(G_APP_INFO(info));
    std::string stem = id ? ascii_lower(id) : std::string();
    if (stem.ends_with(".desktop")) stem.resize(stem.size() - 8);
    // The added dot keeps matches to whole name parts: "foo" fits "org.example.foo" but not
    // "myfoo".
    for (const std::string& name : names)
      if (!name.empty() && (stem == name || stem.ends_with("." + name))) by_name = G_APP_INFO(info);
  }
  return by_name ? GObjectPtr<GAppInfo>(G_APP_INFO(g_object_ref(by_name))) : nullptr;
}

}  // namespace

std::string window_program_icon(const std::string& instance, const std::string& program) {
  const GObjectPtr<GAppInfo> app = app_of_window_program(instance, program);
  if (!app) return {};
  return icon_data_url_for_gicon(g_app_info_get_icon(app.get()), IconSourceOptions{}).value_or(std::string());
}

}  // namespace zb::linux_platform
