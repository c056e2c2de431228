#include "linux/system/paths_linux.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace zb::linux_platform {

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

}  // namespace zb::linux_platform
