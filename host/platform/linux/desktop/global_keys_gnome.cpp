/*
 * Binds a global shortcut by storing it as a custom keybinding entry in GNOME's settings, and
 * leaves window focus and activation to another implementation. A requested combination is turned
 * into GNOME's accelerator text, read back into a comparable form and checked against GNOME's
 * bindings and the person's custom ones. Only when nothing else uses it is the entry written and
 * its path added to the list. Schemas are looked up before any settings object is made, because
 * GSettings aborts the program on a missing one.
 */
#include "linux/desktop/global_keys_gnome.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "linux/system/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustomList = "custom-keybindings";
constexpr const char* kName = "Zibrel Toolbar";
// GNOME's own bindings, wherever this GNOME keeps them; a schema it lacks is skipped.
constexpr const char* kGnomeBindings[] = {"org.gnome.desktop.wm.keybindings", "org.gnome.mutter.keybindings",
                                          "org.gnome.mutter.wayland.keybindings", "org.gnome.shell.keybindings",
                                          kMediaKeys};

struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;

struct SchemaUnref {
  void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// Returns a reference the caller must release, or null when the schema is not installed; TRUE
// searches the parent sources as well.
GSettingsSchema* lookup(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

// A combination as GNOME's text names it: the key without case, Super and Mod4 as one. Read
// here rather than by GTK, whose parser needs a display to map virtual modifiers.
struct Combo {
  guint key = 0;
  std::uint8_t mods = 0;
  bool operator==(const Combo&) const = default;
};

// "<Control><Alt>Z" gives the key z with kCtrl and kAlt, equal to what "<alt><ctrl>z" gives. Empty
// text, an unclosed "<" or an unknown key name gives nothing, so an unset binding matches no
// combination.
std::optional<Combo> combo_of(const char* text) {
  if (!text || !*text) return std::nullopt;
  std::string_view rest = text;
  Combo out;
  while (!rest.empty() && rest.front() == '<') {
    const std::size_t close = rest.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    // `close` is the index of ">", so the name is the close - 1 bytes after "<": in "<Alt>" it is
    // 4, and 3 bytes are taken.
    const GCharPtr name(g_ascii_strdown(rest.data() + 1, static_cast<gssize>(close - 1)));
    const std::string_view m = name.get();
    if (m == "control" || m == "ctrl" || m == "ctl" || m == "primary") out.mods |= hotkey::kCtrl;
    else if (m == "alt" || m == "mod1") out.mods |= hotkey::kAlt;
    else if (m == "shift" || m == "shft") out.mods |= hotkey::kShift;
    else if (m == "super" || m == "mod4") out.mods |= hotkey::kSuper;
    else if (m == "release") return std::nullopt;  // a release binding is not a press
    rest.remove_prefix(close + 1);
  }
  // Modifiers alone, as in "<Super>", are not a combination here.
  if (rest.empty()) return std::nullopt;
  const std::string key(rest);
  const guint keyval = gdk_keyval_from_name(key.c_str());
  if (keyval == 0 || keyval == GDK_KEY_VoidSymbol) return std::nullopt;
  out.key = gdk_keyval_to_lower(keyval);
  return out;
}

// What GSettings takes as a path (it aborts on any other): "/" first and last, no "//".
bool settings_path(const char* p) {
  // A lone "/" would pass both end tests, hence the one on size.
  const std::string_view v = p;
  return v.size() > 1 && v.front() == '/' && v.back() == '/' && v.find("//") == std::string_view::npos;
}

// Binding schemas hold a single accelerator or an array of them; a value of another type, such as
// a number or a switch, never matches.
bool any_is(GVariant* value, const Combo& wanted) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    const std::optional<Combo> c = combo_of(g_variant_get_string(value, nullptr));
    return c && *c == wanted;
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize n = 0;
    const gchar** all = g_variant_get_strv(value, &n);
    bool hit = false;
    for (gsize i = 0; i < n && !hit; ++i) {
      const std::optional<Combo> c = combo_of(all[i]);
      hit = c && *c == wanted;
    }
    // Only the array is freed: its strings belong to `value`.
    g_free(all);
    return hit;
  }
  return false;
}

// Splits the interface in two: the shortcut goes to the settings entry, focus and activation to
// `windows_`, which is called without a check and so must not be null.
class GnomeKeys final : public GlobalKeysX11 {
 public:
  GnomeKeys(std::unique_ptr<GlobalKeysX11> windows, std::string command)
      : windows_(std::move(windows)), entry_(std::move(command)) {}

  ShortcutState bind(const hotkey::Accelerator& accelerator) override {
    const ShortcutState state = entry_.write(accelerator);
    // Written before the answer goes to the page, so a settings daemon reading the file (or
    // the dconf database) at once sees the entry whole.
    g_settings_sync();
    return state;
  }
  Status return_focus() override { return windows_->return_focus(); }
  // Presses arrive as "--toggle" starts, handed to the running bar over the session bus.
  void set_on_press(std::function<void(std::uint32_t)>) override {}
  bool is_active(GtkWindow* window) override { return windows_->is_active(window); }
  void activate(GtkWindow* window, std::uint32_t time) override { windows_->activate(window, time); }

 private:
  std::unique_ptr<GlobalKeysX11> windows_;
  GnomeCustomShortcut entry_;
};

}  // namespace

// Modifiers are written in a fixed order, so a combination has one text whatever order it was
// entered in.
std::optional<std::string> gnome_accelerator(const hotkey::Accelerator& acc) {
  const char* key = keysym_name(acc.key);
  if (!key) return std::nullopt;
  std::string out;
  if (acc.modifiers & hotkey::kCtrl) out += "<Control>";
  if (acc.modifiers & hotkey::kAlt) out += "<Alt>";
  if (acc.modifiers & hotkey::kShift) out += "<Shift>";
  if (acc.modifiers & hotkey::kSuper) out += "<Super>";
  return out + key;
}

bool gnome_custom_shortcuts_offered() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktop) return false;
  bool gnome = false;
  // "ubuntu:GNOME", "GNOME-Classic:GNOME", "GNOME".
  for (std::string_view rest = desktop; !rest.empty() && !gnome;) {
    const std::size_t colon = rest.find(':');
    // Whole names are compared: "ubuntu:GNOME" fails on "ubuntu" and matches on the second pass,
    // while "GNOME-Classic" alone does not match.
    gnome = rest.substr(0, colon) == "GNOME";
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  if (!gnome) return false;
  const SchemaPtr list(lookup(kMediaKeys));
  const SchemaPtr entry(lookup(kCustomEntry));
  // Reading a key its schema lacks would abort the program, so the key is checked along with both
  // schemas.
  return list && entry && g_settings_schema_has_key(list.get(), kCustomList);
}

GnomeCustomShortcut::GnomeCustomShortcut(std::string command, GSettingsBackend* backend)
    : command_(std::move(command)), backend_(backend) {
  if (backend_) g_object_ref(backend_);
}

GnomeCustomShortcut::~GnomeCustomShortcut() {
  if (backend_) g_object_unref(backend_);
}

// The caller owns the result, null when the schema is missing. `path` is for the relocatable entry
// schema, which has no place of its own; a null one uses the path fixed in the schema.
GSettings* GnomeCustomShortcut::open(const char* schema_id, const char* path) const {
  GSettingsSchema* schema = lookup(schema_id);
  if (!schema) return nullptr;
  GSettings* s = g_settings_new_full(schema, backend_, path);
  // The settings object holds its own reference to the schema.
  g_settings_schema_unref(schema);
  return s;
}

bool GnomeCustomShortcut::used_by_gnome(const std::string& accelerator) const {
  const std::optional<Combo> wanted = combo_of(accelerator.c_str());
  // write() has already refused text that cannot be read, so this does not hide a clash there.
  if (!wanted) return false;
  for (const char* id : kGnomeBindings) {
    const GObjectPtr<GSettings> settings(open(id));
    if (!settings) continue;
    GSettingsSchema* schema = nullptr;
    g_object_get(settings.get(), "settings-schema", &schema, nullptr);
    // g_object_get handed over a reference, released here at the end of each round.
    const SchemaPtr held(schema);
    const StrvPtr keys(g_settings_schema_list_keys(schema));
    for (gchar** k = keys.get(); k && *k; ++k) {
      // This key holds paths, not combinations; the entries behind them are read below.
      if (g_strcmp0(*k, kCustomList) == 0) continue;
      GVariant* value = g_settings_get_value(settings.get(), *k);
      const bool hit = any_is(value, *wanted);
      g_variant_unref(value);
      if (hit) return true;
    }
  }
  // The person's own custom shortcuts.
  const GObjectPtr<GSettings> list(open(kMediaKeys));
  if (!list) return false;
  const StrvPtr paths(g_settings_get_strv(list.get(), kCustomList));
  for (gchar** p = paths.get(); p && *p; ++p) {
    // The program's own entry is skipped, or binding the same combination again would be reported
    // as taken. Malformed paths are skipped because opening one would abort.
    if (g_strcmp0(*p, kPath) == 0 || !settings_path(*p)) continue;
    const GObjectPtr<GSettings> entry(open(kCustomEntry, *p));
    if (!entry) continue;
    const GCharPtr binding(g_settings_get_string(entry.get(), "binding"));
    const std::optional<Combo> c = combo_of(binding.get());
    if (c && *c == *wanted) return true;
  }
  return false;
}

ShortcutState GnomeCustomShortcut::write(const hotkey::Accelerator& accelerator) {
  const std::optional<std::string> text = gnome_accelerator(accelerator);
  // The text must also be readable by combo_of, since used_by_gnome has nothing to compare
  // otherwise and would answer that it is free.
  if (!text || !combo_of(text->c_str())) return ShortcutState::Invalid;
  const GObjectPtr<GSettings> list(open(kMediaKeys));
  const GObjectPtr<GSettings> entry(open(kCustomEntry, kPath));
  if (!list || !entry) return ShortcutState::Unavailable;
  // The last check before the first write, so each refusal leaves the settings as they were.
  if (used_by_gnome(*text)) return ShortcutState::Taken;
  // The entry whole first, then its place in the list: the settings daemon, which follows the
  // list, never binds half an entry.
  g_settings_set_string(entry.get(), "name", kName);
  g_settings_set_string(entry.get(), "command", command_.c_str());
  g_settings_set_string(entry.get(), "binding", text->c_str());
  const StrvPtr paths(g_settings_get_strv(list.get(), kCustomList));
  // Borrows the strings of `paths`, which must outlive the call that stores the list.
  std::vector<const gchar*> next;
  bool listed = false;
  for (gchar** p = paths.get(); p && *p; ++p) {
    listed = listed || g_strcmp0(*p, kPath) == 0;
    next.push_back(*p);
  }
  // An entry already listed needs only its new values, and the list is left unwritten. Otherwise
  // the path goes last: A, B becomes A, B, kPath, and the null ends the array for GSettings.
  if (!listed) {
    next.push_back(kPath);
    next.push_back(nullptr);
    g_settings_set_strv(list.get(), kCustomList, next.data());
  }
  return ShortcutState::Bound;
}

// Works in the reverse order of write(): the path leaves the list before the values are cleared,
// so the list does not point to a half-cleared entry. A, kPath, B becomes A, B.
void GnomeCustomShortcut::remove() {
  const GObjectPtr<GSettings> list(open(kMediaKeys));
  const GObjectPtr<GSettings> entry(open(kCustomEntry, kPath));
  if (!list || !entry) return;
  const StrvPtr paths(g_settings_get_strv(list.get(), kCustomList));
  std::vector<const gchar*> next;
  bool listed = false;
  for (gchar** p = paths.get(); p && *p; ++p) {
    if (g_strcmp0(*p, kPath) == 0) listed = true;
    else next.push_back(*p);
  }
  next.push_back(nullptr);
  // An unlisted entry causes no write to the list, but its values are still reset to the schema's
  // defaults.
  if (listed) g_settings_set_strv(list.get(), kCustomList, next.data());
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry.get(), key);
}

// Takes over `windows`; the entry uses the session's own settings, as no backend is passed.
std::unique_ptr<GlobalKeysX11> make_gnome_keys(std::unique_ptr<GlobalKeysX11> windows, std::string command) {
  return std::make_unique<GnomeKeys>(std::move(windows), std::move(command));
}

}  // namespace zb::linux_platform
