#include "linux/system/autostart_xdg.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "linux/system/launcher_linux.hpp"
#include "linux/system/paths_linux.hpp"
#include "services/system_error.hpp"

namespace zb::linux_platform {
namespace {

std::string os_error(int code) { return services::system_error_text(std::generic_category().message(code), code); }

Result<std::string> running_executable() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return make_error(os_error(errno));
  if (static_cast<std::size_t>(n) == buf.size()) return make_error(os_error(ENAMETOOLONG));
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// After an upgrade replaced the program's file, the kernel names the running executable
// "<path> (deleted)". The entry must name the installed program: the new file at the same path,
// else the program of that name on PATH. A file really called "… (deleted)" is kept as it is.
Result<std::string> installed_program(const std::string& running) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (!running.ends_with(kDeleted) || access(running.c_str(), F_OK) == 0) return running;
  const std::string path = running.substr(0, running.size() - kDeleted.size());
  if (std::string same = find_on_path(path); !same.empty()) return same;
  const std::size_t slash = path.rfind('/');
  if (std::string on_path = find_on_path(path.substr(slash == std::string::npos ? 0 : slash + 1)); !on_path.empty())
    return on_path;
  return make_error(os_error(ENOENT));
}

Result<std::string> autostart_dir() {
  const std::string config = xdg_home("XDG_CONFIG_HOME", "/.config");
  if (config.empty()) return make_error(os_error(ENOENT));
  return config + "/autostart";
}

// Creates each missing level; new levels are private to the user, as XDG asks of its folders.
Status make_dirs(const std::string& dir) {
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string level = dir.substr(0, at);
    struct stat st {};
    if (stat(level.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return make_error(os_error(ENOTDIR));
      continue;
    }
    if (errno != ENOENT) return make_error(os_error(errno));
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return make_error(os_error(errno));
  }
  return {};
}

// Temporary file beside the target, flushed to disk, then renamed over it: a reader sees the
// old entry or the new one, never a part.
Status write_atomically(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return make_error(os_error(errno));
  auto fail = [&](int err) {
    close(fd);
    unlink(tmp.c_str());
    return Status(make_error(os_error(err)));
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<std::size_t>(n);
  }
  if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return make_error(os_error(err));
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return make_error(os_error(err));
  }
  return {};
}

class XdgAutostart : public Autostart {
 public:
  explicit XdgAutostart(std::optional<std::string> program) : program_(std::move(program)) {}

  Status enable() override {
    Result<std::string> program = program_path();
    if (program) program = installed_program(program.value());
    if (!program) return make_error(program.error());
    const Result<std::string> dir = autostart_dir();
    if (!dir) return make_error(dir.error());
    if (Status st = make_dirs(dir.value()); !st) return st;
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Zibrel Toolbar\n"
        "Exec=" + desktop_exec_value(program.value()) + "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return write_atomically(dir.value() + "/" + std::string(kAutostartFileName), entry);
  }

  Status disable() override {
    // Asked for both switch positions, as the entry always names the running program.
    if (const Result<std::string> program = program_path(); !program) return make_error(program.error());
    const Result<std::string> dir = autostart_dir();
    if (!dir) return make_error(dir.error());
    if (unlink((dir.value() + "/" + std::string(kAutostartFileName)).c_str()) != 0) return make_error(os_error(errno));
    return {};
  }

  Result<bool> is_enabled() override {
    const Result<std::string> dir = autostart_dir();
    if (!dir) return make_error(dir.error());
    struct stat st {};
    if (stat((dir.value() + "/" + std::string(kAutostartFileName)).c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return make_error(os_error(errno));
  }

 private:
  Result<std::string> program_path() const {
    if (program_) return *program_;
    return running_executable();
  }

  std::optional<std::string> program_;
};

}  // namespace

std::string desktop_exec_value(std::string_view program_path) {
  // Quoting rule of the Exec key: inside double quotes, '"', '`', '$' and '\' take a
  // backslash; '%' introduces field codes, so a literal one is doubled.
  std::string quoted = "\"";
  for (const char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Then the escapes of any string value in a desktop entry, undone first by readers.
  std::string value;
  for (const char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::unique_ptr<Autostart> make_xdg_autostart() { return std::make_unique<XdgAutostart>(std::nullopt); }

std::unique_ptr<Autostart> make_xdg_autostart_for(std::string program_path) {
  return std::make_unique<XdgAutostart>(std::move(program_path));
}

}  // namespace zb::linux_platform
