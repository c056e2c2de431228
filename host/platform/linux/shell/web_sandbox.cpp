#include "linux/shell/web_sandbox.hpp"

#include <glib.h>

#include "linux/system/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

// The path WebKitGTK is built to start bubblewrap from on Debian and most distributions.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

}  // namespace

std::optional<std::string> web_sandbox_unavailable_reason() {
  // Inside Flatpak WebKit sandboxes through the portal, which needs nothing of ours.
  if (g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) return std::nullopt;
  // WebKit itself starts the web process without bubblewrap inside a Docker container or a snap.
  if (g_file_test("/.dockerenv", G_FILE_TEST_EXISTS)) return std::string("inside a container");
  if (g_getenv("SNAP") && g_getenv("SNAP_NAME") && g_getenv("SNAP_REVISION")) return std::string("inside a snap");
  if (!g_file_test(kBubblewrap, G_FILE_TEST_IS_EXECUTABLE)) return std::string("bubblewrap is not installed");
  // WebKit aborts the program when bubblewrap cannot start the web process, so the namespaces
  // it asks for are tried once first (unprivileged user namespaces may be switched off).
  const char* argv[] = {kBubblewrap, "--ro-bind", "/", "/", "--dev", "/dev", "--unshare-pid", "--unshare-uts",
                        "--unshare-net", "--unshare-ipc", "--die-with-parent", "/bin/true", nullptr};
  gint status = 0;
  GError* raw_error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                                    GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                    nullptr, nullptr, nullptr, &status, &raw_error);
  const GErrorPtr error(raw_error);
  if (!ran) return std::string("bubblewrap cannot start: ") + (error ? error->message : "?");
  if (!g_spawn_check_wait_status(status, nullptr))
    return std::string("bubblewrap cannot create namespaces here (user namespaces switched off?)");
  return std::nullopt;
}

}  // namespace zb::linux_platform
