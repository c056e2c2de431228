#include "linux/icons_linux.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "linux/glib_handles.hpp"
#include "linux/launcher_linux.hpp"
#include "linux/paths_linux.hpp"
#include "services/icon_data.hpp"

namespace zb::linux_platform {
namespace {

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;
struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;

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

// --- installed applications ------------------------------------------------------------------

struct AppListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using AppListPtr = std::unique_ptr<GList, AppListFree>;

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

std::string entry_string(GDesktopAppInfo* info, const char* key) {
  const GCharPtr v(g_desktop_app_info_get_string(info, key));
  return v ? std::string(v.get()) : std::string();
}

std::string_view app_id(GDesktopAppInfo* info) {
  const char* id = g_app_info_get_id(G_APP_INFO(info));
  return id ? id : "";
}

// Whether an installed application entry runs the program: by its Exec line, its TryExec or
// its desktop file name.
bool runs(GDesktopAppInfo* info, const std::string& program) {
  std::string id(app_id(info));
  if (id.ends_with(".desktop")) id.resize(id.size() - std::string_view(".desktop").size());
  return id == program || exec_program(entry_string(info, "Exec")) == program ||
         base_name(entry_string(info, "TryExec")) == program;
}

// GIO's list of installed applications: hidden entries are left out, an entry of a more
// important folder hides one of the same desktop id, and an entry whose program is not
// installed is not listed. GIO watches the folders, so newly installed programs are found.
// Ordered as the folders are, the user's first, then by desktop id, as GIO's order within a
// folder is not stable.
std::vector<GDesktopAppInfo*> installed_applications(GList* all) {
  const std::vector<std::string> dirs = data_dirs();
  auto rank = [&](GDesktopAppInfo* info) {
    const std::string_view file = g_desktop_app_info_get_filename(info) ? g_desktop_app_info_get_filename(info) : "";
    for (std::size_t i = 0; i < dirs.size(); ++i)
      if (file.starts_with(dirs[i] + "/applications/")) return i;
    return dirs.size();
  };
  std::vector<std::pair<std::size_t, GDesktopAppInfo*>> ranked;
  for (GList* l = all; l; l = l->next)
    if (G_IS_DESKTOP_APP_INFO(l->data)) ranked.emplace_back(rank(G_DESKTOP_APP_INFO(l->data)), G_DESKTOP_APP_INFO(l->data));
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : app_id(a.second) < app_id(b.second);
  });
  std::vector<GDesktopAppInfo*> apps;
  for (const auto& r : ranked) apps.push_back(r.second);
  return apps;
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

// Icon files are small; a larger file is not read at all.
constexpr off_t kMaxIconFileBytes = off_t{8} << 20;
// Icons are drawn at a few dozen pixels; a larger declared image would only cost memory
// (a PNG of a few megabytes may declare 30000 x 30000 pixels, some 3.6 GB decoded).
constexpr int kMaxIconSide = 4096;

struct SizeRequest {
  int target = 0;
  bool refused = false;
};

// Runs before any pixel is decoded, with the dimensions the file declares.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* request = static_cast<SizeRequest*>(data);
  if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide) {
    request->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);  // makes the loader stop with an error
    return;
  }
  const double scale = std::min(static_cast<double>(request->target) / width, static_cast<double>(request->target) / height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                             std::max(1, static_cast<int>(height * scale + 0.5)));
}

// The whole of a regular file of at most the icon bound; nullopt for anything else. Checked
// on the open descriptor, so a FIFO cannot block and a huge or sparse file is never read.
std::optional<std::string> read_icon_file(const std::string& file) {
  struct Fd {
    int fd;
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  } const owned{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  const int fd = owned.fd;
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxIconFileBytes)
    return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// An XPM image is parsed whole before its loader reports a size, so its declared size is read
// here from the first string of the file: "<width> <height> <colours> <chars per pixel>".
bool xpm_size_acceptable(const std::string& bytes) {
  const std::size_t quote = bytes.find('"');
  if (quote == std::string::npos) return false;
  int width = 0, height = 0;
  if (std::sscanf(bytes.c_str() + quote + 1, "%d %d", &width, &height) != 2) return false;
  return width > 0 && height > 0 && width <= kMaxIconSide && height <= kMaxIconSide;
}

// The icon file drawn to fit the size (aspect kept) and encoded as PNG; nullopt when it cannot
// be read. Only the formats of icon themes are read, each with its own loader chosen by the
// file's extension: guessing would also wake the loaders of rarer formats, and would consult
// the shared MIME database, which a changed XDG_DATA_DIRS may hide.
std::optional<std::string> render_png(const std::string& file, int size) {
  const char* type = nullptr;
  if (file.ends_with(".png")) type = "png";
  else if (file.ends_with(".svg")) type = "svg";
  else if (file.ends_with(".xpm")) type = "xpm";
  if (!type) return std::nullopt;
  const std::optional<std::string> contents = read_icon_file(file);
  if (!contents) return std::nullopt;
  if (std::string_view(type) == "xpm" && !xpm_size_acceptable(*contents)) return std::nullopt;

  const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
  if (!loader) return std::nullopt;
  SizeRequest request{size};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &request);
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(contents->data()),
                                               contents->size(), nullptr);
  // Closed in every case, as a loader must be before it is released.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (request.refused || !written || !closed || !pixbuf) return std::nullopt;

  gchar* buffer = nullptr;
  gsize png_length = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &png_length, "png", nullptr, nullptr);
  const GCharPtr owned(buffer);
  if (!saved || png_length == 0) return std::nullopt;
  return std::string(buffer, png_length);
}

// The first name of a themed icon that a theme holds, or a file icon's own file, rendered.
std::optional<std::string> render_gicon(GIcon* icon, const IconResolver& resolver, int size) {
  if (G_IS_THEMED_ICON(icon)) {
    for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
      if (auto file = resolver.resolve(*name))
        if (auto png = render_png(*file, size)) return png;
    return std::nullopt;
  }
  if (G_IS_FILE_ICON(icon)) {
    const GCharPtr path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
    if (path)
      if (auto file = resolver.resolve(path.get())) return render_png(*file, size);
  }
  return std::nullopt;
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

    const AppListPtr all(g_app_info_get_all());
    const std::vector<GDesktopAppInfo*> apps = installed_applications(all.get());
    for (const std::string& program : programs)
      for (GDesktopAppInfo* app : apps)
        if (GIcon* icon = g_app_info_get_icon(G_APP_INFO(app)); icon && runs(app, program))
          if (auto png = render_gicon(icon, resolver, size)) return std::move(*png);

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

Result<std::string> icon_data_url_for_gicon(GIcon* icon, const IconSourceOptions& options) {
  if (!icon) return make_error(std::string(services::kIconNotFound));
  const int size = static_cast<int>(options.size);
  const IconResolver resolver(options.icon_theme, size);
  if (auto png = render_gicon(icon, resolver, size)) return services::png_data_url(*png);
  return make_error(std::string(services::kIconNotFound));
}

Result<std::string> icon_data_url_for_name(const std::string& icon_name, const IconSourceOptions& options) {
  const int size = static_cast<int>(options.size);
  const IconResolver resolver(options.icon_theme, size);
  if (auto file = resolver.resolve(icon_name))
    if (auto png = render_png(*file, size)) return services::png_data_url(*png);
  return make_error(std::string(services::kIconNotFound));
}

std::unique_ptr<IconSource> make_linux_icon_source(IconSourceOptions options) {
  return std::make_unique<LinuxIconSource>(std::move(options));
}

}  // namespace zb::linux_platform
