/*
 * Answers icon requests across two threads: the request is taken on the user-interface thread, a
 * worker asks the store for the host's icon, and a posted task finishes the request. Until
 * serve_favicons has filled the shared route, a matching request fails at once with the no-icon
 * error.
 */
#include "linux/shell/favicon_scheme.hpp"

#include <memory>
#include <string>

namespace zb::linux_platform {
namespace {

constexpr std::string_view kPrefix = "/favicon/";

struct Route {
  services::FaviconStore* store = nullptr;
  Shell* shell = nullptr;
  TaskRunner* tasks = nullptr;
};
Route g_route;  // set once at start-up, before any page loads

void finish(WebKitURISchemeRequest* request, const Result<services::Favicon>& icon) {
  if (!icon) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, icon.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(icon.value().bytes.data(), icon.value().bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The request and the stream hold their own references, so the local ones are dropped below.
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(icon.value().bytes.size()),
                                   std::string(icon.value().mime).c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void serve_favicons(services::FaviconStore& store, Shell& shell, TaskRunner& tasks) {
  g_route = Route{&store, &shell, &tasks};
}

bool serve_favicon_request(WebKitURISchemeRequest* request, std::string_view path) {
  if (!path.starts_with(kPrefix)) return false;
  if (!g_route.store) {
    finish(request, make_error(std::string(services::kNoFavicon)));
    return true;
  }
  // The request stays alive, and is touched only on this thread, until it is finished.
  g_object_ref(request);
  const Route route = g_route;
  // The host is copied because the path is only a view, which may end before the worker runs:
  // "/favicon/example.org" gives "example.org".
  route.tasks->run_async([route, request, host = std::string(path.substr(kPrefix.size()))] {
    // Shared, so copying the posted task copies a pointer and not the icon's bytes.
    auto icon = std::make_shared<Result<services::Favicon>>(route.store->get(host));
    route.shell->post_to_ui([request, icon] {
      finish(request, *icon);
      g_object_unref(request);
    });
  });
  return true;
}

}  // namespace zb::linux_platform
