#pragma once
// Text rules shared by the commands: Unicode white space, lossy UTF-8, number forms.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb::text {

/// True for the code points of the Unicode White_Space property.
bool is_unicode_white_space(char32_t cp);

/// Removes Unicode White_Space at both ends of UTF-8 text (invalid bytes are never trimmed).
std::string_view trim_unicode_ws(std::string_view s);

/// Splits at runs of Unicode White_Space; nullopt when the text is not valid UTF-8.
std::optional<std::vector<std::string_view>> split_unicode_ws(std::string_view s);

/// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

/// Copies the bytes, replacing each maximal invalid UTF-8 subsequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// Text safe for one log line on a terminal: control characters (C0, DEL, C1), invalid UTF-8
/// bytes and the backslash are written as escapes (\x1B, \u0085, \\); the rest is kept.
std::string escape_control(std::string_view s);

/// Decodes %XX escapes (malformed escapes stay as they are), then reads the bytes lossily as UTF-8.
std::string percent_decode_lossy(std::string_view s);

/// Reads a whole piece as a decimal number: sign, digits and/or a fraction, optional exponent.
/// Words such as "inf" or "nan" are refused so a position is always finite.
std::optional<double> parse_decimal(std::string_view piece);

/// Shortest text that reads back as the same double, in plain positional notation (never an exponent).
std::string format_plain_shortest(double v);

/// The float's shortest round-trip decimal, widened to the double with that exact decimal value,
/// so a JSON writer that prints doubles shortest prints the float's shortest text.
double float_as_shortest_double(float f);

}  // namespace zb::text
