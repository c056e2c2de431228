#pragma once
// Which host names belong to public sites: the ones the host may name to a service on the
// internet (the site icons' services), as opposed to a machine of the person's own network.
#include <string_view>

namespace zb::linux_platform {

/// Whether `host` (lower case, as `services::favicon_host` gives it) is a name under a suffix of
/// the Public Suffix List with at least one label of its own, and no special-use or private
/// name ("local", "localhost", "internal", "lan", "home.arpa", "test", "onion", …). Safe from any
/// thread; the list is read once.
bool is_public_site_name(std::string_view host);

}  // namespace zb::linux_platform
