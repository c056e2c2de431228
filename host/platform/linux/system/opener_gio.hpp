#pragma once
// Web addresses go to the desktop's default handler of their scheme, through GIO.
#include <memory>
#include <string_view>

#include "ports/services.hpp"

namespace zb::linux_platform {

/// Followed by the scheme when the desktop has no program for it.
inline constexpr std::string_view kNoUrlHandler = "aucune application pour ouvrir les adresses ";

/// Opens with the handler registered for the address's scheme (mimeapps.list) and nothing
/// else; the error is the text above, or GIO's own message when the handler cannot start.
std::unique_ptr<UrlOpener> make_gio_url_opener();

}  // namespace zb::linux_platform
