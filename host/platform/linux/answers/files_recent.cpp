#include "linux/answers/files_recent.hpp"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"
#include "services/file_search.hpp"

namespace zb::linux_platform {
namespace {

// The list GTK keeps grows with use; a list far larger than GTK writes is not read.
constexpr goffset kMaxRecentFileBytes = 8 * 1024 * 1024;

struct BookmarkFree {
  void operator()(GBookmarkFile* b) const { g_bookmark_file_free(b); }
};
struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
struct DirClose {
  void operator()(DIR* d) const { closedir(d); }
};
struct ListFree {
  void operator()(GList* l) const { g_list_free(l); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// The file managers' shared interface: ShowItems opens the item's folder with the item
// selected. A manager that is not running is started by the bus; one that takes longer than
// this to answer was still asked, and is not asked twice.
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr int kFileManagerTimeoutMs = 5000;

enum class Shown { Yes, NoManager };

Shown show_with_file_manager(const char* uri) {
  GError* raw = nullptr;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  const GErrorPtr bus_error(raw);
  if (!bus) return Shown::NoManager;
  const char* uris[] = {uri, nullptr};
  raw = nullptr;
  const std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      bus.get(), kFileManager, kFileManagerPath, kFileManager, "ShowItems", g_variant_new("(^ass)", uris, ""),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  if (reply || g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return Shown::Yes;
  // No such service or no such method: the folder opens through the desktop's handler.
  return Shown::NoManager;
}

std::string lower(std::string s) {
  // Names are compared without regard to case as GLib folds UTF-8.
  const GCharPtr folded(g_utf8_casefold(s.c_str(), static_cast<gssize>(s.size())));
  return folded ? std::string(folded.get()) : s;
}

// Kinds whose usual handler runs what the file holds (programs, scripts, launchers, packages,
// pages with scripts), with every type derived from them.
constexpr const char* kRunnableKinds[] = {
    "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
    "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
    "application/x-msdownload", "application/x-msi", "application/x-ms-shortcut", "application/x-java-archive",
    "application/x-java-jnlp-file", "application/java-archive", "application/x-perl", "text/x-python",
    "text/x-python3", "application/x-ruby", "application/x-php", "application/javascript", "text/javascript",
    "application/x-csh", "text/x-tcl", "application/x-awk", "application/vnd.appimage",
    "application/x-iso9660-appimage", "application/vnd.flatpak", "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo", "application/vnd.debian.binary-package", "application/x-rpm",
    "application/x-redhat-package-manager", "application/x-bat", "application/x-msdos-program",
    "text/html", "application/xhtml+xml", "application/x-trash", "application/x-sh",
};

// Documents, pictures, sounds, films, plain text and archives: their handlers show or unpack
// them, and run nothing they hold. Anything else is refused rather than guessed about.
bool document_kind(const char* type) {
  const std::string t = type;
  for (const char* runnable : kRunnableKinds)
    if (g_content_type_is_a(type, runnable)) return false;
  for (const char* media : {"image/", "audio/", "video/"})
    if (t.starts_with(media)) return true;
  for (const char* family : {"application/vnd.oasis.opendocument.", "application/vnd.openxmlformats-officedocument."})
    if (t.starts_with(family)) return true;
  static constexpr const char* kDocuments[] = {
      "inode/directory", "application/pdf", "application/postscript", "application/rtf", "application/epub+zip",
      "application/msword", "application/vnd.ms-excel", "application/vnd.ms-powerpoint", "application/json",
      "application/xml", "application/zip", "application/x-tar", "application/gzip", "application/x-compressed-tar",
      "application/x-xz-compressed-tar", "application/x-bzip-compressed-tar", "application/x-7z-compressed",
      "application/vnd.rar", "application/x-rar", "application/x-xz", "application/x-bzip2", "application/zstd",
  };
  for (const char* doc : kDocuments)
    if (t == doc) return true;
  // Text read in an editor; the scripts among its kinds were refused above.
  return g_content_type_is_a(type, "text/plain");
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class LinuxFileFinder final : public FileFinder {
 public:
  explicit LinuxFileFinder(FileFinderOptions options) : options_(std::move(options)) {
    if (options_.recent_file.empty()) options_.recent_file = std::string(g_get_user_data_dir()) + "/recently-used.xbel";
    if (options_.home.empty()) options_.home = g_get_home_dir();
  }

  std::string home() override { return options_.home; }

  Result<std::vector<FoundFile>> recent(const std::string& query, std::size_t limit) override {
    std::vector<FoundFile> out;
    struct stat st{};
    if (stat(options_.recent_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxRecentFileBytes)
      return out;
    const std::unique_ptr<GBookmarkFile, BookmarkFree> list(g_bookmark_file_new());
    GError* raw = nullptr;
    if (!g_bookmark_file_load_from_file(list.get(), options_.recent_file.c_str(), &raw)) {
      const GErrorPtr error(raw);
      return out;  // a list being rewritten or broken: no rows, as with none
    }
    gsize count = 0;
    const std::unique_ptr<gchar*, StrvFree> uris(g_bookmark_file_get_uris(list.get(), &count));
    struct Entry {
      time_t visited;
      FoundFile file;
      std::string type;
    };
    std::vector<Entry> entries;
    const std::string needle = lower(query);
    for (gsize i = 0; i < count; ++i) {
      const GCharPtr path(g_filename_from_uri(uris.get()[i], nullptr, nullptr));
      if (!path) continue;  // not a local file
      std::string p = path.get();
      std::string name = base_name(p);
      if (lower(name).find(needle) == std::string::npos) continue;
      struct stat fst{};
      if (stat(p.c_str(), &fst) != 0) continue;  // gone since
      GDateTime* when = g_bookmark_file_get_visited_date_time(list.get(), uris.get()[i], nullptr);
      const time_t visited = when ? static_cast<time_t>(g_date_time_to_unix(when)) : 0;
      // The type the list recorded when the file was used; the name's when it recorded none.
      const GCharPtr type(g_bookmark_file_get_mime_type(list.get(), uris.get()[i], nullptr));
      entries.push_back({visited, FoundFile{std::move(p), std::move(name), S_ISDIR(fst.st_mode), {}},
                         type ? std::string(type.get()) : std::string()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.visited > b.visited; });
    for (Entry& e : entries) {
      if (out.size() == limit) break;
      e.file.icon = icon_for(e.file, e.type);
      out.push_back(std::move(e.file));
    }
    return out;
  }

  Result<std::vector<FoundFile>> list_folder(const std::string& dir, const std::string& prefix,
                                             std::size_t limit) override {
    std::vector<FoundFile> found;
    const std::unique_ptr<DIR, DirClose> d(opendir(dir.c_str()));
    if (!d) return found;
    const bool hidden = prefix.starts_with(".");
    const std::string needle = lower(prefix);
    std::size_t read = 0;
    while (dirent* e = readdir(d.get())) {
      if (++read > services::kMaxFolderEntries) break;
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (name.starts_with(".") && !hidden) continue;
      if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) continue;
      if (!lower(name).starts_with(needle)) continue;
      const std::string path = dir + name;
      struct stat st{};
      if (stat(path.c_str(), &st) != 0) continue;
      found.push_back(FoundFile{path, name, S_ISDIR(st.st_mode), {}});
    }
    // A folder reads in no useful order: by name, so the rows stay put as letters are typed.
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    if (found.size() > limit) found.resize(limit);
    for (FoundFile& f : found) f.icon = icon_for(f, "");
    return found;
  }

  Status open(const std::string& path) override {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return make_error(std::string(services::kInvalidFilePath));
    // A program, or a launcher that names one, would run rather than open (".DESKTOP" is one
    // too: the desktop reads the extension without regard to case).
    if (!S_ISDIR(st.st_mode) && (access(path.c_str(), X_OK) == 0 || lower(base_name(path)).ends_with(".desktop")))
      return make_error(std::string(services::kFileNotOpenable));
    const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw = nullptr;
    const GObjectPtr<GFileInfo> info(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, &raw));
    const GErrorPtr info_error(raw);
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type) return make_error(std::string(services::kNoFileHandler));
    // By the type read from the name and the content, which is what picks the handler.
    if (!document_kind(type)) return make_error(std::string(services::kFileNotOpenable));
    // The default application for the type, and nothing else: no guessing, no fall-back.
    const GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
    if (!app) return make_error(std::string(services::kNoFileHandler));
    const GCharPtr uri(g_file_get_uri(file.get()));
    const std::unique_ptr<GList, ListFree> uris(g_list_append(nullptr, uri.get()));
    raw = nullptr;
    if (g_app_info_launch_uris(app.get(), uris.get(), nullptr, &raw)) return {};
    const GErrorPtr error(raw);
    return make_error(error && error->message ? error->message : std::string(services::kNoFileHandler));
  }

  Status show_in_folder(const std::string& path) override {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return make_error(std::string(services::kInvalidFilePath));
    const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    const GCharPtr uri(g_file_get_uri(file.get()));
    if (show_with_file_manager(uri.get()) == Shown::Yes) return {};
    // The folder itself, with the desktop's handler for folders and nothing else; "/" is its
    // own folder.
    GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
    const GCharPtr folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));
    const GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type("inode/directory", FALSE));
    if (!app) return make_error(std::string(services::kNoFileHandler));
    const std::unique_ptr<GList, ListFree> uris(g_list_append(nullptr, folder_uri.get()));
    GError* raw = nullptr;
    if (g_app_info_launch_uris(app.get(), uris.get(), nullptr, &raw)) return {};
    const GErrorPtr error(raw);
    return make_error(error && error->message ? error->message : std::string(services::kNoFileHandler));
  }

 private:
  std::string icon_for(const FoundFile& f, const std::string& known_type) { return icons_.icon_for(f, known_type); }

  FileFinderOptions options_;
  FileTypeIcons icons_;
};

}  // namespace

std::string FileTypeIcons::icon_for(const FoundFile& f, const std::string& known_type) {
  std::string type = f.directory ? "inode/directory" : known_type;
  if (type.empty()) {
    const GCharPtr guessed(g_content_type_guess(f.name.c_str(), nullptr, 0, nullptr));
    if (guessed) type = guessed.get();
  }
  std::lock_guard lock(mutex_);
  if (const auto kept = icons_.find(type); kept != icons_.end()) return kept->second;
  const GObjectPtr<GIcon> icon(g_content_type_get_icon(type.c_str()));
  std::string url = icon_data_url_for_gicon(icon.get(), IconSourceOptions{}).value_or(std::string());
  icons_.emplace(type, url);
  return url;
}

std::unique_ptr<FileFinder> make_linux_file_finder(FileFinderOptions options) {
  return std::make_unique<LinuxFileFinder>(std::move(options));
}

}  // namespace zb::linux_platform
