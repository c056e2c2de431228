#include "linux/opener_gio.hpp"

#include <gio/gio.h>

#include "linux/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

class GioUrlOpener : public UrlOpener {
 public:
  Status open(const std::string& url) override {
    GError* raw = nullptr;
    // Returns once the handler has been started (or refused); the browser is not waited for.
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return {};
    const GErrorPtr error(raw);
    return make_error(error && error->message ? error->message : "g_app_info_launch_default_for_uri");
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_gio_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace zb::linux_platform
