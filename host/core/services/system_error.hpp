#pragma once
// How a refusal of the operating system reads on a page: its message and its code.
#include <string>
#include <string_view>

namespace zb::services {

/// "<message> (os error <code>)".
std::string system_error_text(std::string_view message, int code);

}  // namespace zb::services
