#include "linux/system/icons_linux.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "linux/system/glib_handles.hpp"
#include "linux/system/launcher_linux.hpp"
#include "linux/system/paths_linux.hpp"
#include "services/icon_data.hpp"

namespace zb::linux_platform {
namespace {

struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;

bool is_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

// --- icon themes: GTK's, on the GTK thread ----------------------------------------------------

const char* const kIconExtensions[] = {".png", ".svg", ".xpm"};

// The icon theme object of `name`, or the desktop's own (which follows the desktop's setting)
// for an empty name. GTK thread only; each object lives as long as the program, as the
// desktop's does, and keeps its folders' contents, looked at again when they change.
GtkIconTheme* icon_theme_named(const std::string& name) {
  if (name.empty())
    if (GdkScreen* screen = gdk_screen_get_default()) return gtk_icon_theme_get_for_screen(screen);
  static std::map<std::string, GtkIconTheme*, std::less<>> themes;
  GtkIconTheme*& theme = themes[name];
  if (!theme) {
    theme = gtk_icon_theme_new();
    if (!name.empty()) gtk_icon_theme_set_custom_theme(theme, name.c_str());
  }
  return theme;
}

// For each name, the file GTK's lookup chooses at the size (none for an icon GTK holds only
// in its own resources). GTK thread only.
std::vector<std::optional<std::string>> theme_files(const std::string& theme_name, const std::vector<std::string>& names,
                                                    int size) {
  GtkIconTheme* theme = icon_theme_named(theme_name);
  std::vector<std::optional<std::string>> files;
  for (const std::string& name : names) {
    std::optional<std::string> file;
    if (GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, name.c_str(), size, GtkIconLookupFlags(0))) {
      if (const char* path = gtk_icon_info_get_filename(info)) file = path;
      g_object_unref(info);
    }
    files.push_back(std::move(file));
  }
  return files;
}

// One lookup handed to the GTK thread; shared, so a caller that stopped waiting leaves it safe.
struct ThemeLookup {
  std::string theme;
  std::vector<std::string> names;
  int size = 0;
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::vector<std::optional<std::string>>> files;
};

// Long enough for a GTK thread under heavy load; only a loop that no longer runs (the program
// ending) is waited for that long.
constexpr auto kThemeLookupWait = std::chrono::seconds(10);

// GTK's icon theme may only be used on the GTK thread: a caller on another thread hands the
// lookup over and waits for it; the file itself is read and decoded by the caller.
std::vector<std::optional<std::string>> lookup_on_gtk_thread(const std::string& theme, std::vector<std::string> names,
                                                             int size) {
  if (names.empty()) return {};
  GMainContext* gtk_context = g_main_context_default();
  if (g_main_context_is_owner(gtk_context)) return theme_files(theme, names, size);
  auto lookup = std::make_shared<ThemeLookup>();
  lookup->theme = theme;
  lookup->names = std::move(names);
  lookup->size = size;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) {
        auto& l = *static_cast<std::shared_ptr<ThemeLookup>*>(data);
        auto files = theme_files(l->theme, l->names, l->size);
        {
          std::lock_guard<std::mutex> lock(l->mutex);
          l->files = std::move(files);
        }
        l->done.notify_all();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<ThemeLookup>(lookup), [](gpointer data) { delete static_cast<std::shared_ptr<ThemeLookup>*>(data); });
  g_source_attach(source, gtk_context);
  g_source_unref(source);
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done.wait_for(lock, kThemeLookupWait, [&] { return lookup->files.has_value(); })) return {};
  return std::move(*lookup->files);
}

// An icon name as an entry may write it: the name itself, or an absolute file path. Some
// entries name a theme's file rather than its icon ("foo.png"): the extension goes. Other
// paths are not icon names. Empty when it names nothing.
std::string icon_name_of(std::string icon) {
  if (icon.empty() || icon[0] == '/') return icon;
  for (const std::string_view ext : kIconExtensions) {
    if (icon.size() > ext.size() && icon.ends_with(ext)) {
      icon.resize(icon.size() - ext.size());
      break;
    }
  }
  if (icon.find('/') != std::string::npos) return {};
  return icon;
}

// Finds icon files: absolute paths as they are, names through GTK's icon theme rules (the
// theme and what it inherits, then GTK's fallbacks and hicolor, then icons outside any theme).
class IconResolver {
 public:
  IconResolver(std::string theme, int size) : theme_(std::move(theme)), size_(size) {}

  /// The file for each of `icons`, in order; none where nothing is found.
  std::vector<std::optional<std::string>> resolve(const std::vector<std::string>& icons) const {
    std::vector<std::optional<std::string>> files(icons.size());
    std::vector<std::string> names;
    std::vector<std::size_t> named_at;
    for (std::size_t i = 0; i < icons.size(); ++i) {
      const std::string icon = icon_name_of(icons[i]);
      if (icon.empty()) continue;
      if (icon[0] == '/') {
        if (is_file(icon)) files[i] = icon;
        continue;
      }
      names.push_back(icon);
      named_at.push_back(i);
    }
    const auto found = lookup_on_gtk_thread(theme_, names, size_);
    for (std::size_t k = 0; k < found.size() && k < named_at.size(); ++k) files[named_at[k]] = found[k];
    return files;
  }

 private:
  std::string theme_;
  int size_;
};

// An XPM image is parsed by a loader that has been the way in for crafted files more than
// once; one that anyone able to write the user's folders may have put there is not read.
bool in_user_folders(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path real = fs::canonical(file, error);
  if (error) return true;
  std::vector<fs::path> folders;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') folders.emplace_back(home);
  if (std::string data = xdg_home("XDG_DATA_HOME", "/.local/share"); !data.empty()) folders.emplace_back(data);
  for (const fs::path& folder : folders) {
    const fs::path real_folder = fs::weakly_canonical(folder, error);
    const std::string inside = (error ? folder : real_folder).string();
    if (inside == "/" || real.string().starts_with(inside + "/")) return true;
  }
  return false;
}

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
  if (std::string_view(type) == "xpm" && in_user_folders(file)) return std::nullopt;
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

// The icons a GIcon stands for, in order: a themed icon's names, or a file icon's file.
std::vector<std::string> gicon_names(GIcon* icon) {
  std::vector<std::string> names;
  if (G_IS_THEMED_ICON(icon)) {
    for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
      names.emplace_back(*name);
  } else if (G_IS_FILE_ICON(icon)) {
    const GCharPtr path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
    if (path && path.get()[0] == '/') names.emplace_back(path.get());
  }
  return names;
}

// The first of the icons that is found and decodes, rendered.
std::optional<std::string> render_first(const std::vector<std::string>& icons, const IconResolver& resolver, int size) {
  for (const std::optional<std::string>& file : resolver.resolve(icons))
    if (file)
      if (auto png = render_png(*file, size)) return png;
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
          if (auto png = render_first(gicon_names(icon), resolver, size)) return std::move(*png);

    if (known) {
      const std::vector<std::string> names(known->icon_names.begin(), known->icon_names.end());
      if (auto png = render_first(names, resolver, size)) return std::move(*png);
    }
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
  if (auto png = render_first(gicon_names(icon), resolver, size)) return services::png_data_url(*png);
  return make_error(std::string(services::kIconNotFound));
}

Result<std::string> icon_data_url_for_name(const std::string& icon_name, const IconSourceOptions& options) {
  const int size = static_cast<int>(options.size);
  const IconResolver resolver(options.icon_theme, size);
  if (auto png = render_first({icon_name}, resolver, size)) return services::png_data_url(*png);
  return make_error(std::string(services::kIconNotFound));
}

std::unique_ptr<IconSource> make_linux_icon_source(IconSourceOptions options) {
  return std::make_unique<LinuxIconSource>(std::move(options));
}

}  // namespace zb::linux_platform
