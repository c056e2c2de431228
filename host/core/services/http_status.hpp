#pragma once
// The text of an HTTP answer that is not a success, as the weather command reports it.
#include <string>
#include <string_view>

namespace zb::services {

/// The registered reason phrase of a status code (IANA HTTP Status Code Registry, RFC 9110
/// wording), or an empty view for a code that has none.
std::string_view canonical_reason(long status);

/// "http " + code + " " + reason phrase, "<unknown status code>" standing in for a missing one.
std::string http_status_text(long status);

}  // namespace zb::services
