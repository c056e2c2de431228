#include "linux/system/public_names.hpp"

#include <libpsl.h>

#include <algorithm>
#include <string>

namespace zb::linux_platform {
namespace {

// Names that never reach the internet's name servers (RFC 6761, 6762, 7686, 8375, 9476) or
// that networks commonly give their own machines; a public suffix list with a rule for one of
// them (".arpa" is on it) does not make a site of it.
constexpr std::string_view kPrivateSuffixes[] = {
    "localhost", "local",   "test",     "example",     "invalid", "onion",  "alt",  "arpa",
    "internal",  "lan",     "home",     "corp",        "intranet", "private", "localdomain",
    "domain",    "intra",   "priv",     "workgroup",   "router",  "gateway", "mshome",
};

bool under(std::string_view host, std::string_view suffix) {
  return host == suffix ||
         (host.size() > suffix.size() && host.ends_with(suffix) && host[host.size() - suffix.size() - 1] == '.');
}

const psl_ctx_t* list() {
  // The newest of the list compiled into the library and the one the system keeps up to date.
  static const psl_ctx_t* const ctx = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return ctx;
}

}  // namespace

bool is_public_site_name(std::string_view host) {
  if (host.empty() || host.find('.') == std::string_view::npos) return false;
  if (std::any_of(std::begin(kPrivateSuffixes), std::end(kPrivateSuffixes),
                  [&](std::string_view s) { return under(host, s); }))
    return false;
  const psl_ctx_t* psl = list();
  if (!psl) return false;
  const std::string name(host);
  // The shortest name a site could have registered; its suffix must be one the list names
  // itself, not one taken by the list's catch-all rule for unknown top-level names.
  const char* registrable = psl_registrable_domain(psl, name.c_str());
  if (!registrable) return false;
  const char* dot = std::char_traits<char>::find(registrable, std::char_traits<char>::length(registrable), '.');
  if (!dot) return false;
  return psl_is_public_suffix2(psl, dot + 1, PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

}  // namespace zb::linux_platform
