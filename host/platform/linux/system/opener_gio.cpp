#include "linux/system/opener_gio.hpp"

#include <gio/gio.h>

#include "linux/system/glib_handles.hpp"

namespace zb::linux_platform {
namespace {

struct ListFree {
  void operator()(GList* l) const { g_list_free(l); }
};

class GioUrlOpener : public UrlOpener {
 public:
  Status open(const std::string& url) override {
    const GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
    // Only the handler registered for the scheme: GIO's general opening would otherwise fall
    // back to guessing a content type, which for a web address means fetching it first.
    const GObjectPtr<GAppInfo> app(scheme ? g_app_info_get_default_for_uri_scheme(scheme.get()) : nullptr);
    if (!app) return make_error(std::string(kNoUrlHandler) + (scheme ? scheme.get() : ""));
    const std::unique_ptr<GList, ListFree> uris(g_list_append(nullptr, const_cast<char*>(url.c_str())));
    GError* raw = nullptr;
    // Returns once the handler has been started (or refused); the browser is not waited for.
    if (g_app_info_launch_uris(app.get(), uris.get(), nullptr, &raw)) return {};
    const GErrorPtr error(raw);
    return make_error(error && error->message ? error->message : "g_app_info_launch_uris");
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_gio_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace zb::linux_platform
