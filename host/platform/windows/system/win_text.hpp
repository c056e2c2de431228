#pragma once
// Text at the Win32 seam: UTF-8 inside the program, UTF-16 at every system call, the system's
// own words for its refusals, and the command-line form that CommandLineToArgvW reads back.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace zb::windows_platform {

std::wstring widen(std::string_view utf8);
/// Anything that is not valid UTF-16 (a lone surrogate) becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

/// "<the system's message> (os error <code>)".
std::string system_error_text(DWORD code);
/// The same for GetLastError() as the failing call left it.
std::string last_error_text();

/// One argument written so that CommandLineToArgvW (and the C runtime) read it back unchanged:
/// quoted when empty or holding a blank or a tab; a quote written as backslash-quote, with the
/// backslashes before it, or before the closing quote, doubled.
std::wstring quote_argument(std::wstring_view argument);
/// The program and its arguments, each quoted by that rule, one blank between them.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace zb::windows_platform
