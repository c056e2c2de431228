#include "linux/system/paths_linux.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "services/system_error.hpp"

namespace zb::linux_platform {
namespace {

Error os_error(int code) { return make_error(services::system_error_text(std::strerror(code), code)); }

}  // namespace

std::string xdg_home(const char* env_name, const char* home_fallback) {
  // Relative values are invalid by the XDG rules and must be ignored.
  if (const char* v = std::getenv(env_name); v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return {};
  return std::string(home) + home_fallback;
}

Status make_private_dirs(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') return os_error(EINVAL);
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string level = dir.substr(0, slash);
    // Levels that exist keep their rights: the base folders above ours are the person's.
    if (!level.empty() && mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
      return os_error(errno);
    if (slash == std::string::npos) break;
  }
  // Made by an earlier version with the umask's rights: tightened, but only a real folder of
  // ours (never through a link, never someone else's).
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return os_error(errno);
  if (S_ISLNK(st.st_mode)) {
    // A folder the person placed elsewhere on purpose keeps the rights they gave it.
    if (stat(dir.c_str(), &st) != 0) return os_error(errno);
    return S_ISDIR(st.st_mode) ? Status::success() : Status(os_error(ENOTDIR));
  }
  if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
  if (st.st_uid == getuid() && (st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
    return os_error(errno);
  return Status::success();
}

}  // namespace zb::linux_platform
