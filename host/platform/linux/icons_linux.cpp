#include "linux/icons_linux.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "linux/glib_handles.hpp"
#include "linux/launcher_linux.hpp"
#include "linux/paths_linux.hpp"
#include "services/icon_data.hpp"

namespace zb::linux_platform {
namespace {

namespace fs = std::filesystem;

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;
struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;

constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kThemeGroup = "Icon Theme";
const char* const kIconExtensions[] = {".png", ".svg", ".xpm"};

bool is_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool is_dir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The XDG data folders, most important first: the user's, then $XDG_DATA_DIRS.
std::vector<std::string> data_dirs() {
  std::vector<std::string> dirs;
  if (std::string home = xdg_home("XDG_DATA_HOME", "/.local/share"); !home.empty()) dirs.push_back(std::move(home));
  const char* env = std::getenv("XDG_DATA_DIRS");
  const std::string list = env && *env ? env : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty() && dir[0] == '/') dirs.push_back(std::move(dir));
    start = end + 1;
  }
  return dirs;
}

std::optional<std::string> key_string(GKeyFile* kf, const char* group, const char* key) {
  const GCharPtr v(g_key_file_get_string(kf, group, key, nullptr));
  if (!v) return std::nullopt;
  return std::string(v.get());
}

// --- desktop entries -------------------------------------------------------------------------

struct DesktopEntry {
  std::string id_stem;  // desktop file id without ".desktop"
  std::string exec_program;
  std::string try_exec;
  std::string icon;
};

// The program an Exec line runs: its first word, past an "env" and its assignments.
std::string exec_program(const std::string& exec) {
  gchar** raw = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), nullptr, &raw, nullptr)) return {};
  const StrvPtr argv(raw);
  std::size_t i = 0;
  if (argv.get()[i] && base_name(argv.get()[i]) == "env") {
    ++i;
    while (argv.get()[i] && std::string_view(argv.get()[i]).find('=') != std::string_view::npos) ++i;
  }
  return argv.get()[i] ? base_name(argv.get()[i]) : std::string();
}

std::optional<DesktopEntry> read_entry(const std::string& path, std::string id_stem) {
  const KeyFilePtr kf(g_key_file_new());
  if (!g_key_file_load_from_file(kf.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  if (key_string(kf.get(), kEntryGroup, "Type").value_or("") != "Application") return std::nullopt;
  if (g_key_file_get_boolean(kf.get(), kEntryGroup, "Hidden", nullptr)) return std::nullopt;
  DesktopEntry e;
  e.id_stem = std::move(id_stem);
  e.icon = key_string(kf.get(), kEntryGroup, "Icon").value_or("");
  if (e.icon.empty()) return std::nullopt;
  e.exec_program = exec_program(key_string(kf.get(), kEntryGroup, "Exec").value_or(""));
  e.try_exec = base_name(key_string(kf.get(), kEntryGroup, "TryExec").value_or(""));
  return e;
}

// Every application entry with an icon; an entry of a more important folder hides one of the
// same desktop id further down, as desktop environments do.
std::vector<DesktopEntry> desktop_entries() {
  std::vector<DesktopEntry> entries;
  std::set<std::string> seen;
  for (const std::string& data : data_dirs()) {
    const fs::path root = fs::path(data) / "applications";
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    std::vector<fs::path> files;
    for (; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".desktop") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string id = file.lexically_relative(root).string();
      std::replace(id.begin(), id.end(), '/', '-');
      if (!seen.insert(id).second) continue;
      id.resize(id.size() - std::string_view(".desktop").size());
      if (auto e = read_entry(file.string(), std::move(id))) entries.push_back(std::move(*e));
    }
  }
  return entries;
}

bool runs(const DesktopEntry& e, const std::string& program) {
  return e.exec_program == program || e.try_exec == program || e.id_stem == program;
}

// --- icon themes -----------------------------------------------------------------------------

struct ThemeDir {
  std::string name;
  int size = 0, min_size = 0, max_size = 0, threshold = 2;
  std::string type = "Threshold";
};

struct Theme {
  std::vector<std::string> roots;  // <base>/<theme> folders that exist
  std::vector<ThemeDir> dirs;
  std::vector<std::string> inherits;
};

std::vector<std::string> icon_bases() {
  std::vector<std::string> bases;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') bases.push_back(std::string(home) + "/.icons");
  for (const std::string& d : data_dirs()) bases.push_back(d + "/icons");
  return bases;
}

std::optional<Theme> load_theme(const std::string& name, const std::vector<std::string>& bases) {
  Theme theme;
  KeyFilePtr index;
  for (const std::string& base : bases) {
    const std::string root = base + "/" + name;
    if (!is_dir(root)) continue;
    theme.roots.push_back(root);
    if (!index && is_file(root + "/index.theme")) {
      KeyFilePtr kf(g_key_file_new());
      g_key_file_set_list_separator(kf.get(), ',');  // theme index lists use commas
      if (g_key_file_load_from_file(kf.get(), (root + "/index.theme").c_str(), G_KEY_FILE_NONE, nullptr))
        index = std::move(kf);
    }
  }
  if (!index) return std::nullopt;
  const StrvPtr dirs(g_key_file_get_string_list(index.get(), kThemeGroup, "Directories", nullptr, nullptr));
  for (gchar** d = dirs.get(); d && *d; ++d) {
    ThemeDir td;
    td.name = *d;
    GKeyFile* kf = index.get();
    if (!g_key_file_has_group(kf, *d)) continue;
    // Icons for other scales belong to high-density screens, not to this fixed pixel size.
    if (g_key_file_has_key(kf, *d, "Scale", nullptr) && g_key_file_get_integer(kf, *d, "Scale", nullptr) != 1) continue;
    td.size = g_key_file_get_integer(kf, *d, "Size", nullptr);
    td.type = key_string(kf, *d, "Type").value_or("Threshold");
    td.min_size = g_key_file_has_key(kf, *d, "MinSize", nullptr) ? g_key_file_get_integer(kf, *d, "MinSize", nullptr) : td.size;
    td.max_size = g_key_file_has_key(kf, *d, "MaxSize", nullptr) ? g_key_file_get_integer(kf, *d, "MaxSize", nullptr) : td.size;
    if (g_key_file_has_key(kf, *d, "Threshold", nullptr))
      td.threshold = g_key_file_get_integer(kf, *d, "Threshold", nullptr);
    theme.dirs.push_back(std::move(td));
  }
  const StrvPtr inherits(g_key_file_get_string_list(index.get(), kThemeGroup, "Inherits", nullptr, nullptr));
  for (gchar** i = inherits.get(); i && *i; ++i) theme.inherits.emplace_back(*i);
  return theme;
}

bool matches_size(const ThemeDir& d, int size) {
  if (d.type == "Fixed") return d.size == size;
  if (d.type == "Scalable") return d.min_size <= size && size <= d.max_size;
  return d.size - d.threshold <= size && size <= d.size + d.threshold;
}

int size_distance(const ThemeDir& d, int size) {
  if (d.type == "Fixed") return std::abs(d.size - size);
  if (d.type == "Scalable") {
    if (size < d.min_size) return d.min_size - size;
    if (size > d.max_size) return size - d.max_size;
    return 0;
  }
  if (size < d.size - d.threshold) return d.size - d.threshold - size;
  if (size > d.size + d.threshold) return size - (d.size + d.threshold);
  return 0;
}

// One theme, without its parents: an exact size match first, else the closest size, the
// larger of two equally close ones (scaling down loses less than scaling up).
std::optional<std::string> lookup_in_theme(const Theme& theme, const std::string& icon, int size) {
  std::optional<std::string> closest;
  int best_distance = std::numeric_limits<int>::max();
  int best_size = 0;
  for (const ThemeDir& d : theme.dirs) {
    for (const std::string& root : theme.roots) {
      for (const char* ext : kIconExtensions) {
        const std::string file = root + "/" + d.name + "/" + icon + ext;
        if (!is_file(file)) continue;
        if (matches_size(d, size)) return file;
        const int distance = std::abs(size_distance(d, size));
        if (distance < best_distance || (distance == best_distance && d.size > best_size)) {
          best_distance = distance;
          best_size = d.size;
          closest = file;
        }
      }
    }
  }
  return closest;
}

class IconResolver {
 public:
  IconResolver(const std::string& preferred_theme, int size) : size_(size), bases_(icon_bases()) {
    // The preferred theme and what it inherits, then Adwaita, then hicolor: the last resort of
    // every theme by the icon theme rules.
    std::vector<std::string> pending;
    if (!preferred_theme.empty()) pending.push_back(preferred_theme);
    pending.push_back("Adwaita");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const std::string name = pending[i];
      if (name == "hicolor" || !seen.insert(name).second) continue;
      if (auto theme = load_theme(name, bases_)) {
        for (const std::string& parent : theme->inherits) pending.push_back(parent);
        themes_.push_back(std::move(*theme));
      }
    }
    if (auto hicolor = load_theme("hicolor", bases_)) themes_.push_back(std::move(*hicolor));
  }

  std::optional<std::string> resolve(std::string icon) const {
    if (icon.empty()) return std::nullopt;
    if (icon[0] == '/') return is_file(icon) ? std::optional<std::string>(icon) : std::nullopt;
    // Some entries name the file rather than the icon.
    for (const std::string_view ext : kIconExtensions) {
      if (icon.size() > ext.size() && icon.ends_with(ext)) {
        icon.resize(icon.size() - ext.size());
        break;
      }
    }
    if (icon.find('/') != std::string::npos) return std::nullopt;
    for (const Theme& theme : themes_)
      if (auto file = lookup_in_theme(theme, icon, size_)) return file;
    // Icons outside any theme.
    std::vector<std::string> loose = bases_;
    loose.push_back("/usr/share/pixmaps");
    for (const std::string& base : loose)
      for (const char* ext : kIconExtensions)
        if (const std::string file = base + "/" + icon + ext; is_file(file)) return file;
    return std::nullopt;
  }

 private:
  int size_;
  std::vector<std::string> bases_;
  std::vector<Theme> themes_;
};

// Icon files are small; anything larger is not an icon worth reading whole.
constexpr std::size_t kMaxIconFileBytes = std::size_t{8} << 20;

void fit_to_size(GdkPixbufLoader* loader, int width, int height, gpointer target_size) {
  const int target = *static_cast<const int*>(target_size);
  if (width <= 0 || height <= 0) return;
  const double scale = std::min(static_cast<double>(target) / width, static_cast<double>(target) / height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                             std::max(1, static_cast<int>(height * scale + 0.5)));
}

// The icon file drawn to fit the size (aspect kept) and encoded as PNG; nullopt when it cannot
// be read. The loader is chosen by the file's extension: guessing the format would consult
// the shared MIME database, which a changed XDG_DATA_DIRS may hide.
std::optional<std::string> render_png(const std::string& file, int size) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return std::nullopt;
  const GCharPtr owned_contents(contents);
  if (length == 0 || length > kMaxIconFileBytes) return std::nullopt;

  const char* type = nullptr;
  if (file.ends_with(".png")) type = "png";
  else if (file.ends_with(".svg")) type = "svg";
  else if (file.ends_with(".xpm")) type = "xpm";
  const GObjectPtr<GdkPixbufLoader> loader(type ? gdk_pixbuf_loader_new_with_type(type, nullptr) : gdk_pixbuf_loader_new());
  if (!loader) return std::nullopt;
  int target = size;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(fit_to_size), &target);
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(contents), length, nullptr);
  // Closed in every case, as a loader must be before it is released.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!written || !closed || !pixbuf) return std::nullopt;

  gchar* buffer = nullptr;
  gsize png_length = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &png_length, "png", nullptr, nullptr);
  const GCharPtr owned(buffer);
  if (!saved || png_length == 0) return std::nullopt;
  return std::string(buffer, png_length);
}

class LinuxIconSource : public IconSource {
 public:
  explicit LinuxIconSource(IconSourceOptions options) : options_(std::move(options)) {}

  Result<std::string> png_icon(const std::string& app_name) override {
    const int size = static_cast<int>(options_.size);
    const IconResolver resolver(options_.icon_theme, size);
    const LinuxProgram* known = program_for(app_name);

    // The programs the name may stand for, most specific first.
    std::vector<std::string> programs;
    auto add = [&](std::string_view p) {
      if (!p.empty() && std::find(programs.begin(), programs.end(), p) == programs.end()) programs.emplace_back(p);
    };
    if (known)
      for (const ProgramCandidate& c : known->candidates) add(c.command);
    add(name_without_extension(app_name));
    add(app_name);

    const std::vector<DesktopEntry> entries = desktop_entries();
    for (const std::string& program : programs)
      for (const DesktopEntry& e : entries)
        if (runs(e, program))
          if (auto file = resolver.resolve(e.icon))
            if (auto png = render_png(*file, size)) return std::move(*png);

    if (known)
      for (std::string_view icon : known->icon_names)
        if (auto file = resolver.resolve(std::string(icon)))
          if (auto png = render_png(*file, size)) return std::move(*png);
    return make_error(std::string(services::kIconNotFound));
  }

 private:
  // A name without extension stands for its ".exe" ("notepad" gets the editor's icon).
  static const LinuxProgram* program_for(std::string_view app_name) {
    if (const LinuxProgram* p = linux_program_for(app_name)) return p;
    if (name_without_extension(app_name) == app_name) return linux_program_for(std::string(app_name) + ".exe");
    return nullptr;
  }

  IconSourceOptions options_;
};

}  // namespace

std::unique_ptr<IconSource> make_linux_icon_source(IconSourceOptions options) {
  return std::make_unique<LinuxIconSource>(std::move(options));
}

}  // namespace zb::linux_platform
