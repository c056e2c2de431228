#pragma once
// The form in which a program's icon reaches the page: a PNG data URL it can show directly.
#include <string>
#include <string_view>

namespace zb::services {

inline constexpr std::string_view kIconNotFound = "icône introuvable";
inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

/// Standard Base64 (RFC 4648, "+" and "/", "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

/// "data:image/png;base64," followed by the bytes in Base64.
std::string png_data_url(std::string_view png_bytes);

}  // namespace zb::services
