#pragma once
// The program's own address of site icons, "zibrel://app/favicon/<host>": the icon store answers
// it on a worker, and the request is finished back on the user-interface thread.
#include <webkit2/webkit2.h>

#include <string_view>

#include "ports/shell.hpp"
#include "services/favicons.hpp"

namespace zb::linux_platform {

/// Where icon requests go from now on; the three live as long as the program.
void serve_favicons(services::FaviconStore& store, Shell& shell, TaskRunner& tasks);

/// Takes a request of the scheme whose path is "/favicon/…" and answers it later; false, touching
/// nothing, for any other path. User-interface thread only.
bool serve_favicon_request(WebKitURISchemeRequest* request, std::string_view path);

}  // namespace zb::linux_platform
