/*
 * Implements the host's system services on Windows: starting programs, opening URLs, extracting
 * icons, reading load figures, starting at logon and handling configuration files. Launching and
 * icons go through PowerShell and autostart through reg.exe, both by way of run_program(); the
 * others call the Windows API directly. The icon path is the longest: a name is validated, a
 * script writes a PNG to a temporary file, and that file is read, deleted and returned as a data
 * URL. Failures come back as error values, or as an empty optional or zero where the method has no
 * error to give.
 */
#include "windows/system/system_services_win.hpp"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "services/app_names.hpp"
#include "services/icon_data.hpp"
#include "windows/system/process_win.hpp"
#include "windows/system/win_text.hpp"

namespace zb::windows_platform {
namespace {

// Inside a single-quoted PowerShell string a quote is written twice, so "it's" becomes "it''s" and
// the text stays within its literal.
std::string doubled_quotes(const std::string& s) {
  std::string out;
  for (const char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// The three pieces enclose the name and the PNG path, each inserted between single quotes. The
// script tries Get-Command, then where.exe, then System32, and saves the icon of the first path
// found. Its 'ok' or 'no' is only printed, and the output is dropped, so png_icon() learns of a
// miss from the absent file.
constexpr const char* kIconPiece1 = "$ErrorActionPreference='SilentlyContinue';$name='";
constexpr const char* kIconPiece2 =
    "';$path=$null;$cmd=Get-Command $name -ErrorAction SilentlyContinue | Select-Object -First 1;"
    "if($cmd -and $cmd.Source -and (Test-Path $cmd.Source)){$path=$cmd.Source}"
    "if(-not $path){$w=where.exe $name 2>$null | Select-Object -First 1; if($w){$path=$w}}"
    "if(-not $path){$p=Join-Path $env:WINDIR ('System32\\'+$name); if(Test-Path $p){$path=$p}}"
    "if(-not $path){'no'; exit}Add-Type -AssemblyName System.Drawing;"
    "try{ $i=[System.Drawing.Icon]::ExtractAssociatedIcon($path); if($i){ $b=$i.ToBitmap(); $b.Save('";
constexpr const char* kIconPiece3 =
    "',[System.Drawing.Imaging.ImageFormat]::Png); $b.Dispose(); $i.Dispose(); 'ok' } else { 'no' } }catch{ 'no' }";

class PowerShellLauncher final : public AppLauncher {
 public:
  Status launch(const std::string& app_name) override { return run_powershell(start_process_script(app_name)); }
  // Every allowed name is a program Windows itself ships, started by that name.
  std::optional<std::string> program_for(const std::string& app_name) override {
    return services::validate_app_name(app_name);
  }
};

class ShellUrlOpener final : public UrlOpener {
 public:
  Status open(const std::string& url) override {
    const std::wstring wide = widen(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOASYNC completes the work before the call returns, which a thread without a
    // message loop needs. SEE_MASK_FLAG_NO_UI suppresses the error box, leaving the failure to be
    // reported through the returned status.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;  // the default verb
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return make_error(last_error_text());
    return {};
  }
};

class PowerShellIconSource final : public IconSource {
 public:
  Result<std::string> png_icon(const std::string& app_name) override {
    const std::optional<std::string> name = services::validate_app_name(app_name);
    if (!name) return make_error(std::string(services::kInvalidApp));
    const Result<std::string> path = icon_temp_path();
    if (!path) return make_error(path.error());
    // The wait is needed because the file is read straight afterwards. Captured output keeps the
    // script's text from going elsewhere, and the empty input keeps PowerShell from waiting for
    // any.
    RunOptions run;
    run.no_window = true;
    run.wait = true;
    run.capture_output = true;
    run.empty_input = true;
    const Result<DWORD> code = run_program(
        L"powershell.exe", {L"-NoProfile", L"-NoLogo", L"-Command", widen(icon_script(*name, path.value()))}, run);
    if (!code) return make_error(code.error());
    if (code.value() != 0) return make_error(std::string(services::kIconNotFound));
    const std::wstring wide = widen(path.value());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // A missing file means the script found no icon, which is an expected answer; other failures
      // keep their system text.
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return make_error(std::string(services::kIconNotFound));
      return make_error(system_error_text(e));
    }
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    // Tells the two ends of the loop apart: true with zero bytes is the end of the file, false is
    // a failed read.
    bool read_ok = true;
    while ((read_ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) bytes.append(buffer, got);
    // Taken before CloseHandle, which may replace the last error.
    const DWORD read_error = GetLastError();
    CloseHandle(file);
    if (!read_ok) return make_error(system_error_text(read_error));
    // Deleted before the test for emptiness, so an empty file is removed too.
    DeleteFileW(wide.c_str());
    if (bytes.empty()) return make_error(std::string(services::kIconNotFound));
    return services::png_data_url(bytes);
  }
};

// Joins the two 32-bit halves into one count of 100 ns units. The high half is widened before the
// shift, which would otherwise push its bits out: high 1 and low 5 give 4294967301.
std::uint64_t ticks(const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

class KernelStatsSource final : public StatsSource {
 public:
  std::optional<CpuTimes> cpu_times() override {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
    // The kernel time includes the idle time.
    return CpuTimes{ticks(idle), ticks(kernel) + ticks(user)};
  }
  std::optional<MemoryFigures> memory() override {
    MEMORYSTATUSEX status{};
    // The structure's size must be set beforehand, or the call fails.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return MemoryFigures{status.ullTotalPhys, status.ullAvailPhys};
  }
  std::uint64_t process_count() override {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Zero can only mean failure, since a successful snapshot holds at least the calling process.
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set first.
    entry.dwSize = sizeof entry;
    std::uint64_t n = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) ++n;
    CloseHandle(snapshot);
    return n;
  }
  void pause(unsigned milliseconds) override { Sleep(milliseconds); }
};

// The key belongs to the current user, so writing it needs no administrator rights.
constexpr const wchar_t* kRunKey = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"ZibrelToolbar";

// Keeps the autostart entry as one named value under the Run key. Writing and deleting go through
// run_reg(), while is_enabled() reads the exit code of a query itself, because there a nonzero
// code is an answer and not an error.
class RegAutostart final : public Autostart {
 public:
  Status enable() override {
    const Result<std::wstring> exe = executable_path();
    if (!exe) return make_error(exe.error());
    // The stored text is the path with its quotes, so Windows starts it whole despite blanks.
    const std::wstring data = L"\"" + widen(narrow(exe.value())) + L"\"";
    // "/f" overwrites an existing value without asking, so enabling again simply stores the
    // current path and reg does not stop at a prompt.
    return run_reg({L"add", kRunKey, L"/v", kRunValue, L"/t", L"REG_SZ", L"/d", data, L"/f"}, "reg add a échoué");
  }
  Status disable() override {
    const Result<std::wstring> exe = executable_path();
    if (!exe) return make_error(exe.error());
    return run_reg({L"delete", kRunKey, L"/v", kRunValue, L"/f"}, "reg delete a échoué");
  }
  Result<bool> is_enabled() override {
    RunOptions run;
    run.wait = true;
    run.capture_output = true;
    const Result<DWORD> code = run_program(L"reg", {L"query", kRunKey, L"/v", kRunValue}, run);
    if (!code) return make_error(code.error());
    // Only the presence of the value counts: reg exits with 0 when it finds it, and the path
    // stored there is not compared.
    return code.value() == 0;
  }

 private:
  // Separates two failures: reg could not be run, which gives the system's text, or it ran and
  // exited with a nonzero code, which gives `failed`.
  static Status run_reg(const std::vector<std::wstring>& args, const char* failed) {
    RunOptions run;
    run.wait = true;
    const Result<DWORD> code = run_program(L"reg", args, run);
    if (!code) return make_error(code.error());
    if (code.value() != 0) return make_error(failed);
    return {};
  }
};

class RoamingConfigFiles final : public ConfigFiles {
 public:
  explicit RoamingConfigFiles(std::string identifier) : identifier_(std::move(identifier)) {}

  Result<std::string> config_dir() override {
    wchar_t* folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
    if (FAILED(hr)) {
      // The buffer is the caller's to free whether or not the call succeeded.
      if (folder) CoTaskMemFree(folder);
      return make_error(system_error_text(static_cast<DWORD>(hr)));
    }
    std::string dir = narrow(folder);
    CoTaskMemFree(folder);
    // Only builds the path; the folder itself is made by create_dirs().
    return dir + "\\" + identifier_;
  }

  Status create_dirs(const std::string& dir) override {
    std::wstring path = widen(dir);
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    // Every missing parent first; a drive root or a "\\?\" prefix is there already.
    for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
      // The search starts at index 3, past the root's backslash. For "C:\Users\a\b" the loop makes
      // "C:\Users" and "C:\Users\a", and the call after it makes the whole path.
      const std::wstring part = path.substr(0, at);
      // Access may be denied on a parent that already exists, so this is passed over here; if a
      // parent is really missing, creating the last folder fails and reports it.
      if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
          GetLastError() != ERROR_ACCESS_DENIED)
        return make_error(last_error_text());
    }
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return make_error(last_error_text());
    // ERROR_ALREADY_EXISTS is also given when a file has that name, so the attributes must confirm
    // a folder.
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
      return make_error(system_error_text(ERROR_PATH_NOT_FOUND));
    return {};
  }

  // Gives the whole content or nothing: a file that cannot be opened, is larger than max_bytes or
  // is read short yields no value. An empty file yields an empty string, which callers can tell
  // from a failure.
  std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) override {
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> out;
    LARGE_INTEGER size{};
    // Pipes and devices are turned away, and the size is checked before the memory for it is
    // allocated.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
        static_cast<unsigned long long>(size.QuadPart) <= max_bytes) {
      std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
      DWORD got = 0;
      if (bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                            got == bytes.size()))
        out = std::move(bytes);
    }
    CloseHandle(file);
    return out;
  }

  Status write_file_atomic(const std::string& path, const std::string& bytes) override {
    // A new file beside the old one, flushed, then put in its place in one step: a failure at
    // any point leaves the old content whole.
    const std::wstring target = widen(path);
    // Staying in the same folder keeps the file on the same volume, so the move can be a rename.
    // The process id separates the temporary files of two processes, as in "a.json.tmp-1234".
    const std::wstring temp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId());
    // CREATE_ALWAYS empties a leftover of the same name, and a share mode of 0 keeps others from
    // opening the file while it is written.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return make_error(last_error_text());
    DWORD written = 0;
    // The bytes are flushed before the move, so the final name does not come to point at content
    // that has not reached the disk. An empty string skips the write and leaves an empty file.
    const bool ok = (bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                 nullptr) &&
                                       written == bytes.size())) &&
                    FlushFileBuffers(file);
    // Kept for the message, because closing and deleting the file may change the last error.
    const DWORD write_error = GetLastError();
    CloseHandle(file);
    if (!ok) {
      DeleteFileW(temp.c_str());
      return make_error(system_error_text(write_error));
    }
    // Replaces an existing target, and returns only after the move has been written to disk. If it
    // fails, the temporary file is removed and the target keeps its old content.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD e = GetLastError();
      DeleteFileW(temp.c_str());
      return make_error(system_error_text(e));
    }
    return {};
  }

 private:
  std::string identifier_;
};

}  // namespace

std::string start_process_script(const std::string& app_name) { return "Start-Process -FilePath '" + app_name + "'"; }

std::string icon_script(const std::string& app_name, const std::string& png_path) {
  return kIconPiece1 + doubled_quotes(app_name) + kIconPiece2 + doubled_quotes(png_path) + kIconPiece3;
}

Result<std::string> icon_temp_path() {
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  // GetTempPath2W is absent from older Windows versions, so it is looked up at run time, once,
  // with GetTempPathW as the fallback.
  static const auto temp2 = reinterpret_cast<GetTempPath2>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  wchar_t dir[MAX_PATH + 2];
  const DWORD n = temp2 ? temp2(MAX_PATH + 1, dir) : GetTempPathW(MAX_PATH + 1, dir);
  // Zero is a failure, and a result above the buffer size is the length required. On success the
  // count leaves out the terminator, and the path ends with a backslash, so the file name follows
  // directly.
  if (n == 0 || n > MAX_PATH + 1) return make_error(last_error_text());
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // Keeps the low 32 bits of the nanosecond count: 4294967301 becomes 5. With the process id it
  // makes up the file's name.
  const std::uint32_t stamp = ns > 0 ? static_cast<std::uint32_t>(static_cast<unsigned long long>(ns)) : 0;
  return narrow(std::wstring(dir, n)) + "zb-icon-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(stamp) + ".png";
}

// Does not wait, so success means that PowerShell was started; a failure inside the script is not
// reported here.
Status run_powershell(const std::string& script) {
  RunOptions run;
  run.no_window = true;
  const Result<DWORD> started = run_program(L"powershell.exe", {L"-NoProfile", L"-Command", widen(script)}, run);
  if (!started) return make_error(started.error());
  return {};
}

std::unique_ptr<AppLauncher> make_powershell_launcher() { return std::make_unique<PowerShellLauncher>(); }
std::unique_ptr<UrlOpener> make_shell_url_opener() { return std::make_unique<ShellUrlOpener>(); }
std::unique_ptr<IconSource> make_powershell_icon_source() { return std::make_unique<PowerShellIconSource>(); }
std::unique_ptr<StatsSource> make_kernel_stats_source() { return std::make_unique<KernelStatsSource>(); }
std::unique_ptr<Autostart> make_reg_autostart() { return std::make_unique<RegAutostart>(); }
// The identifier becomes the name of the application's folder beneath the roaming data folder.
std::unique_ptr<ConfigFiles> make_roaming_config_files(std::string app_identifier) {
  return std::make_unique<RoamingConfigFiles>(std::move(app_identifier));
}

}  // namespace zb::windows_platform
