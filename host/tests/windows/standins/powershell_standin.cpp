// Stands in for powershell.exe in the tests (Wine's own exits without doing anything): writes
// the command line it was given, whole, into a file of its own in %ZB_STANDIN_DIR%, and plays
// the icon script's part by saving a known PNG where the script would, unless the name asked
// for is "absent.exe".
#include <windows.h>

#include <cstdio>
#include <string>

#include "windows/standins/known_png.hpp"

namespace {

std::string narrow(const wchar_t* s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// The text between two markers, with the script's doubled quotes made single again.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t a = text.find(open);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(close, a + open.size());
  if (b == std::string::npos) return {};
  std::string raw = text.substr(a + open.size(), b - a - open.size());
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    out += raw[i];
    if (raw[i] == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'') ++i;
  }
  return out;
}

void write_whole(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

int main() {
  const std::string line = narrow(GetCommandLineW());
  wchar_t dir[MAX_PATH];
  if (const DWORD n = GetEnvironmentVariableW(L"ZB_STANDIN_DIR", dir, MAX_PATH); n > 0 && n < MAX_PATH) {
    const std::wstring base = std::wstring(dir) + L"\\powershell-" + std::to_wstring(GetCurrentProcessId());
    const std::string record = line + "\n";
    // Written aside, then renamed, so a reader never sees half a record.
    write_whole(base + L".part", record);
    MoveFileExW((base + L".part").c_str(), (base + L".txt").c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  if (line.find("ImageFormat]::Png") != std::string::npos) {
    const std::string name = between(line, "$name='", "';$path=");
    const std::string path = between(line, "$b.Save('", "',[System.Drawing");
    if (name == "absent.exe" || path.empty()) {
      std::puts("no");
      return 0;
    }
    write_whole(widen(path), zb::testing::known_png());
    std::puts("ok");
  }
  return 0;
}
