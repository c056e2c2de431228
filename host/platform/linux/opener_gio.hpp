#pragma once
// Web addresses go to the desktop's default handler of their scheme, through GIO.
#include <memory>

#include "ports/services.hpp"

namespace zb::linux_platform {

/// Opens with the handler registered for the address's scheme (mimeapps.list); GIO's own
/// message is the error text.
std::unique_ptr<UrlOpener> make_gio_url_opener();

}  // namespace zb::linux_platform
