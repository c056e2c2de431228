/*
 * Converts text with a measuring call followed by a filling call, and builds on that to word
 * system errors and to write command lines. An error code passes through FormatMessageW, is
 * stripped of its line ending, goes through narrow and gets its final form from
 * services::system_error_text.
 */
#include "windows/system/win_text.hpp"

#include "services/system_error.hpp"

namespace zb::windows_platform {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The explicit length keeps a terminator out of the count: the two bytes of "é" give n = 1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Without WC_ERR_INVALID_CHARS a lone surrogate is written as U+FFFD.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = n && buffer ? std::wstring(buffer, n) : std::wstring(L"Unknown error");
  if (buffer) LocalFree(buffer);
  // System messages end in a full stop and a line break, which would sit badly before a suffix:
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.'))
    message.pop_back();
  return services::system_error_text(narrow(message), static_cast<int>(code));
}

std::string last_error_text() { return system_error_text(GetLastError()); }

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) return std::wstring(argument);
  const bool enclose = argument.empty() || argument.find_first_of(L" \t") != std::wstring_view::npos;
  std::wstring out;
  if (enclose) out += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
      out += L'"';
    } else {
      out.append(backslashes, L'\\');
      out += c;
    }
    backslashes = 0;
  }
  // Backslashes just before the closing quote would escape it.
  out.append(enclose ? backslashes * 2 : backslashes, L'\\');
  if (enclose) out += L'"';
  return out;
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  std::wstring out = quote_argument(program);
  for (const std::wstring& a : arguments) {
    out += L' ';
    out += quote_argument(a);
  }
  return out;
}

}  // namespace zb::windows_platform
