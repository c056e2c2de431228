// The Windows system services against the real system under Wine: the command-line rule read
// back by the system's own parser, PowerShell's command lines as a stand-in records them, the
// icon file's round trip, the Run value, the kernel's figures against /proc, the position
// file's bytes and WinHTTP's certificate check.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <fstream>
#include <sstream>

#include "services/icon_data.hpp"
#include "windows/standins/known_png.hpp"
#include "windows/support.hpp"
#include "windows/system/http_winhttp.hpp"
#include "windows/system/process_win.hpp"
#include "windows/system/system_services_win.hpp"
#include "windows/system/win_text.hpp"

namespace zb {
namespace {

using namespace zb::windows_platform;
using zb::testing::TempFolder;

// The array and its strings come back as one block, so they are copied into `out` before a single
// LocalFree releases everything. The first word of a command line is parsed by the looser
// program-name rules, which is why callers put a program name in front of the argument under test.
std::vector<std::wstring> parsed_back(const std::wstring& line) {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
  std::vector<std::wstring> out(argv, argv + n);
  LocalFree(argv);
  return out;
}

TEST(CommandLineRule, QuotesOnlyWhatNeedsItAndReadsBackUnchanged) {
  struct Case {
    std::wstring argument;
    std::wstring written;
  };
  // Quotes are added only for blanks or an empty argument; backslashes are doubled only where a
  // quote follows them. `C:\dir\` stays as it is, but `C:\my dir\` gains quotes and its last
  // backslash is doubled, or it would escape the closing quote. In `a\\"b`, the two backslashes
  // become four and one more escapes the quote, five in all.
  const Case cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"\"C:\\Program Files\\zb.exe\"", L"\"\\\"C:\\Program Files\\zb.exe\\\"\""},
      {L"\"C:\\zb.exe\"", L"\\\"C:\\zb.exe\\\""},
      {L"C:\\dir\\", L"C:\\dir\\"},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},
      {L"a\\\\\"b", L"a\\\\\\\\\\\"b"},
      {L"Start-Process -FilePath 'NOTEPAD.EXE'", L"\"Start-Process -FilePath 'NOTEPAD.EXE'\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_argument(c.argument), c.written) << narrow(c.argument);
    // The system's own parser, as every started program reads its command line.
    const std::vector<std::wstring> back = parsed_back(L"prog.exe " + quote_argument(c.argument) + L" end");
    // The trailing `end` is the detector: a quote left open or a wrongly escaped one would swallow
    // it into the argument, and an empty argument written as nothing would leave two words instead
    // of three. The count is asserted first because the next lines index into the vector.
    ASSERT_EQ(back.size(), 3u) << narrow(c.argument);
    EXPECT_EQ(back[1], c.argument);
    EXPECT_EQ(back[2], L"end");
  }
}

// PowerShell's stand-in, first on PATH, writes each command line it is given into a folder.
class PowerShellStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    old_path_ = zb::testing::environment(L"PATH");
    SetEnvironmentVariableW(L"PATH", (zb::testing::own_folder() + L"\\standins;" + old_path_).c_str());
    SetEnvironmentVariableW(L"ZB_STANDIN_DIR", records_.path().c_str());
  }
  // The environment outlives the fixture, so PATH must be put back for later tests. A null value
  // removes ZB_STANDIN_DIR altogether instead of leaving it empty.
  void TearDown() override {
    SetEnvironmentVariableW(L"PATH", old_path_.c_str());
    SetEnvironmentVariableW(L"ZB_STANDIN_DIR", nullptr);
  }
  std::vector<std::string> records(std::size_t at_least) {
    zb::testing::wait_for([&] { return records_.names(L"*.txt").size() >= at_least; });
    std::vector<std::string> out;
    for (const std::wstring& name : records_.names(L"*.txt"))
      out.push_back(zb::testing::read_whole(records_.file(name)).value_or(""));
    return out;
  }
  // A fixture object is built anew for each test, so every test starts with an empty record
  // folder; it is deleted only after TearDown has run.
  TempFolder records_{L"zbrec"};
  std::wstring old_path_;
};

// Whether a console window opens cannot be seen under Wine without a desktop (none ever does),
// so the CREATE_NO_WINDOW flag itself is not checked here.
TEST_F(PowerShellStandIn, OpenAppStartsPowerShellOnStartProcessWithTheQuotedScript) {
  const auto launcher = make_powershell_launcher();
  ASSERT_TRUE(launcher->launch("NOTEPAD.EXE"));
  const std::vector<std::string> got = records(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "powershell.exe -NoProfile -Command \"Start-Process -FilePath 'NOTEPAD.EXE'\"\n");
}

TEST_F(PowerShellStandIn, AKeystrokeScriptGoesThroughTheSameRule) {
  ASSERT_TRUE(run_powershell("$wshell = New-Object -ComObject wscript.shell; $wshell.SendKeys('^{TAB}')"));
  const std::vector<std::string> got = records(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, got[0].find('\n')),
            "powershell.exe -NoProfile -Command \"$wshell = New-Object -ComObject wscript.shell; "
            "$wshell.SendKeys('^{TAB}')\"");
}

TEST(PowerShellMissing, StartFailsWithTheSystemErrorText) {
  const std::wstring old_path = zb::testing::environment(L"PATH");
  TempFolder empty;
  SetEnvironmentVariableW(L"PATH", empty.path().c_str());
  const Status st = make_powershell_launcher()->launch("calc.exe");
  // PATH is restored before the first assertion, since a failing ASSERT returns from the test at
  // once and would leave the empty folder as PATH for the tests that follow.
  SetEnvironmentVariableW(L"PATH", old_path.c_str());
  // Wine's own PowerShell lives outside the searched system folders, so nothing is found.
  ASSERT_FALSE(st);
  // Code 2 is the system's "file not found", so this tells a missing program apart from other
  // start failures.
  EXPECT_NE(st.error().find("(os error 2)"), std::string::npos) << st.error();
}

class IconExtraction : public PowerShellStandIn {
 protected:
  void SetUp() override {
    PowerShellStandIn::SetUp();
    old_tmp_ = zb::testing::environment(L"TMP");
    old_temp_ = zb::testing::environment(L"TEMP");
    // An apostrophe in the temporary folder must reach the script doubled.
    temp_dir_ = temp_.path() + L"\\it's here";
    CreateDirectoryW(temp_dir_.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", temp_dir_.c_str());
    SetEnvironmentVariableW(L"TEMP", temp_dir_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TMP", old_tmp_.c_str());
    SetEnvironmentVariableW(L"TEMP", old_temp_.c_str());
    PowerShellStandIn::TearDown();
  }
  // A search without a match fails at the opening call, which is the zero case. Otherwise
  // FindFirstFileW has already delivered the first match, so the loop counts before it asks for
  // the next one.
  std::size_t icon_files_left() const {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((temp_dir_ + L"\\zb-icon-*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::size_t n = 0;
    do ++n;
    while (FindNextFileW(h, &data));
    FindClose(h);
    return n;
  }
  // `temp_dir_` lies inside this folder, so the recursive removal in its destructor also clears
  // the subfolder and whatever a failed test left there.
  TempFolder temp_{L"zbtmp"};
  std::wstring temp_dir_, old_tmp_, old_temp_;
};

TEST_F(IconExtraction, ThePngTheScriptSavedComesBackAsADataUrlAndTheFileIsGone) {
  // The blanks around the name are deliberate: the script checked below must carry
  // `$name='calc.exe'`, so the name has to be trimmed before it is inserted.
  const Result<std::string> icon = make_powershell_icon_source()->png_icon("  calc.exe ");
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon.value(), services::png_data_url(zb::testing::known_png()));
  EXPECT_EQ(icon_files_left(), 0u);
  const std::vector<std::string> got = records(1);
  ASSERT_EQ(got.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(got[0].rfind("powershell.exe -NoProfile -NoLogo -Command \"$ErrorActionPreference='SilentlyContinue';"
                         "$name='calc.exe';$path=$null;",
                         0),
            0u)
      << got[0];
  const std::string doubled = narrow(temp_dir_);
  std::string expected_path;
  for (char c : doubled) {
    expected_path += c;
    if (c == '\'') expected_path += '\'';
  }
  // The match stops after the process id and its dash, leaving the rest of the file name open; the
  // next check picks up again at the extension.
  EXPECT_NE(got[0].find("$b.Save('" + expected_path + "\\zb-icon-" + std::to_string(GetCurrentProcessId()) + "-"),
            std::string::npos)
      << got[0];
  EXPECT_NE(got[0].find(".png',[System.Drawing.Imaging.ImageFormat]::Png)"), std::string::npos);
}

TEST_F(IconExtraction, NothingSavedIsNotFoundAndAnInvalidNameStartsNothing) {
  const Result<std::string> absent = make_powershell_icon_source()->png_icon("absent.exe");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), services::kIconNotFound);
  EXPECT_EQ(icon_files_left(), 0u);
  EXPECT_EQ(records(1).size(), 1u);
  // A path separator, a drive colon, an apostrophe that could end the script's quoted string, and
  // an empty name: each must be turned down before any process is started.
  for (const char* bad : {"a/b.exe", "C:calc.exe", "it's.exe", ""}) {
    const Result<std::string> r = make_powershell_icon_source()->png_icon(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), "application invalide") << bad;
  }
  EXPECT_EQ(records(1).size(), 1u) << "an invalid name started PowerShell";
}

// --- the Run value ---------------------------------------------------------------------------

std::optional<std::wstring> run_value() {
  // `size` counts bytes, not characters, and RegGetValueW guarantees a terminated string. A
  // missing value, one of another type and one too long for the buffer all come out as nullopt.
  wchar_t data[2048];
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"ZibrelToolbar",
                   RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

std::string reg_query_output() {
  // reg.exe's own answer, read the way a person would read it.
  TempFolder out;
  const std::wstring file = out.file(L"query.txt");
  // The child can write to this file only if the handle is inheritable and CreateProcessW is also
  // told to inherit handles; both are needed.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = h;
  si.hStdError = h;
  // Kept in a non-const string because CreateProcessW may modify the command-line buffer it is
  // given.
  std::wstring line = L"reg.exe query HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v ZibrelToolbar";
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    // Waiting for the exit ensures the output is complete before the file is read.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(h);
  return zb::testing::read_whole(file).value_or("");
}

TEST(RunValue, EnableWritesTheQuotedPathDisableRemovesItAndASecondRemovalFails) {
  // The value is per user and survives between runs, so a leftover is cleared first. The outcome
  // is ignored because removal fails when there is nothing to remove, as the end of this test
  // confirms.
  const auto autostart = make_reg_autostart();
  (void)autostart->disable();
  const Result<std::wstring> exe = executable_path();
  ASSERT_TRUE(exe);
  ASSERT_TRUE(autostart->enable());
  ASSERT_TRUE(autostart->enable()) << "a second enable overwrites";
  // The quotes are part of the stored text: Windows runs the value as a command line, and a path
  // with spaces would otherwise be split.
  EXPECT_EQ(run_value(), L"\"" + exe.value() + L"\"");
  const std::string query = reg_query_output();
  EXPECT_NE(query.find("ZibrelToolbar"), std::string::npos) << query;
  EXPECT_NE(query.find("REG_SZ"), std::string::npos) << query;
  EXPECT_NE(query.find("\"" + narrow(exe.value()) + "\""), std::string::npos) << query;
  const Result<bool> on = autostart->is_enabled();
  ASSERT_TRUE(on);
  EXPECT_TRUE(on.value());

  ASSERT_TRUE(autostart->disable());
  EXPECT_EQ(run_value(), std::nullopt);
  // An absent value is a successful answer of false, not an error, unlike a second removal.
  const Result<bool> off = autostart->is_enabled();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off.value());
  const Status again = autostart->disable();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "reg delete a échoué");
}

// --- figures of the running system -----------------------------------------------------------

std::string proc_file(const char* name) {
  // Wine maps drive Z: to the Unix root. Files under /proc report a size of zero, which does no
  // harm here because `read_whole` reads until no more bytes come. An unreadable file yields an
  // empty string.
  return zb::testing::read_whole(L"Z:\\proc\\" + widen(name)).value_or("");
}

TEST(KernelFigures, MemoryMatchesProcMeminfoAndProcessorTimesGrow) {
  const auto stats = make_kernel_stats_source();
  const std::optional<MemoryFigures> memory = stats->memory();
  ASSERT_TRUE(memory);
  std::istringstream meminfo(proc_file("meminfo"));
  std::string key;
  unsigned long long kib = 0;
  unsigned long long total_kib = 0;
  std::string unit;
  // Each pass takes a label and a number, then getline drops the rest of the line, so lines with
  // and without a "kB" unit both parse.
  while (meminfo >> key >> kib) {
    std::getline(meminfo, unit);
    if (key == "MemTotal:") total_kib = kib;
  }
  ASSERT_GT(total_kib, 0u);
  const double proc_total = double(total_kib) * 1024.0;
  // Allows one percent either way: for a total of 8,000,000,000 bytes, a difference of up to
  // 80,000,000 passes.
  EXPECT_NEAR(double(memory->total_bytes), proc_total, proc_total * 0.01);
  EXPECT_GT(memory->available_bytes, 0u);
  EXPECT_LE(memory->available_bytes, memory->total_bytes);

  const std::optional<CpuTimes> first = stats->cpu_times();
  ASSERT_TRUE(first);
  // Busy for a moment, so the processor times have something to count.
  volatile unsigned long long spin = 0;
  const ULONGLONG until = GetTickCount64() + 300;
  while (GetTickCount64() < until) spin = spin + 1;
  stats->pause(100);
  const std::optional<CpuTimes> second = stats->cpu_times();
  ASSERT_TRUE(second);
  EXPECT_LE(first->idle, first->total);
  EXPECT_GT(second->total, first->total);
  EXPECT_GE(second->idle, first->idle);
  // The times are running totals, so only differences between the two samples mean anything.
  // Strictly less idle than total growth shows that some of the busy loop was counted as work.
  EXPECT_LT(second->idle - first->idle, second->total - first->total) << "the busy loop counted as idle";

  // The idle share since boot agrees with the kernel's own count.
  std::istringstream stat(proc_file("stat"));
  std::string cpu;
  unsigned long long user, nice, system, idle, iowait = 0, irq = 0, softirq = 0;
  stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
  ASSERT_EQ(cpu, "cpu");
  const double proc_share = double(idle) / double(user + nice + system + idle + iowait + irq + softirq);
  const double win_share = double(second->idle) / double(second->total);
  // Both shares are fractions of all time since boot, so the units of the two sources cancel out.
  // With 900 idle out of 1000 in /proc, the share is 0.90 and anything from 0.85 to 0.95 is
  // accepted.
  EXPECT_NEAR(win_share, proc_share, 0.05);
  EXPECT_GE(stats->process_count(), 1u);
}

// --- the position file -----------------------------------------------------------------------

TEST(RoamingFiles, FolderIsUnderRoamingAppDataAndWritesReplaceWhole) {
  const auto files = make_roaming_config_files("com.zibrel.toolbar");
  const Result<std::string> dir = files->config_dir();
  ASSERT_TRUE(dir) << dir.error();
  const std::string appdata = narrow(zb::testing::environment(L"APPDATA"));
  ASSERT_FALSE(appdata.empty());
  EXPECT_EQ(dir.value(), appdata + "\\com.zibrel.toolbar");

  TempFolder root;
  // Three missing levels and forward slashes: `create_dirs` must build the whole chain, and the
  // file calls must accept mixed separators.
  const std::string nested = narrow(root.path()) + "/a/b/c";
  ASSERT_TRUE(files->create_dirs(nested));
  const std::string path = nested + "/bar_pos.txt";
  // The first text is longer than the second on purpose. Overwriting in place without truncating
  // would leave `120.5 30d more`.
  ASSERT_TRUE(files->write_file_atomic(path, "10 20 and more"));
  ASSERT_TRUE(files->write_file_atomic(path, "120.5 30"));
  EXPECT_EQ(zb::testing::read_whole(widen(path)), "120.5 30");
  EXPECT_EQ(files->read_file(path, 64), "120.5 30");
  // The content is 8 bytes, so a limit of 7 must give nothing at all instead of a shortened
  // position.
  EXPECT_EQ(files->read_file(path, 7), std::nullopt) << "larger than asked";
  EXPECT_EQ(files->read_file(nested + "/none.txt", 64), std::nullopt);
  EXPECT_EQ(files->read_file(nested, 64), std::nullopt) << "a folder";

  // A target that cannot be replaced: a clear error, and nothing of the attempt left behind.
  ASSERT_TRUE(files->create_dirs(nested + "/taken"));
  // A folder already holds the target name, so the final replacement cannot succeed even though
  // the folder around it is writable.
  const Status st = files->write_file_atomic(nested + "/taken", "1 2");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("(os error "), std::string::npos) << st.error();
  // The blocking folder is removed first, so that the listing below shows only the position file
  // and anything the failed write forgot.
  TempFolder::remove_tree(widen(nested + "/taken"));
  std::vector<std::wstring> left;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(widen(nested + "\\*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (data.cFileName[0] != L'.') left.emplace_back(data.cFileName);
    } while (FindNextFileW(h, &data));
    FindClose(h);
  }
  EXPECT_EQ(left, std::vector<std::wstring>{L"bar_pos.txt"});
  EXPECT_EQ(zb::testing::read_whole(widen(path)), "120.5 30");
}

// --- the URL opener --------------------------------------------------------------------------

TEST(ShellOpener, AnHttpsAddressReachesTheDesktopsHandler) {
  // The suite's stand-in for the desktop's handler writes what it was asked to open here.
  const std::wstring record = zb::testing::environment(L"ZB_URL_RECORD");
  ASSERT_FALSE(record.empty()) << "run by scripts/test-windows.sh, which sets ZB_URL_RECORD";
  // An earlier run's record would satisfy the wait below at once, so it is deleted before the
  // address is opened.
  DeleteFileW(record.c_str());
  const std::string url = "https://example.test/search?q=a%20b&lang=fr";
  ASSERT_TRUE(make_shell_url_opener()->open(url));
  // The file can exist before its line is finished; the newline marks the record as complete.
  ASSERT_TRUE(zb::testing::wait_for([&] { return zb::testing::read_whole(record).value_or("").find('\n') != std::string::npos; }));
  EXPECT_EQ(zb::testing::read_whole(record), url + "\n");
}

// --- HTTPS over WinHTTP ----------------------------------------------------------------------

std::string der_of_pem(const std::string& pem) {
  DWORD size = 0;
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size, nullptr,
                       nullptr);
  der.resize(size);
  return der;
}

struct TlsServer {
  std::string url = narrow(zb::testing::environment(L"ZB_TLS_URL"));
  std::wstring ca_file = zb::testing::environment(L"ZB_TLS_CA");
};

TEST(WinHttp, ACertificateOfAnUnknownAuthorityIsRefused) {
  const TlsServer server;
  ASSERT_FALSE(server.url.empty()) << "run by scripts/test-windows.sh, which starts the server";
  const auto client = make_winhttp_client();
  ASSERT_TRUE(client);
  // The refusal must arrive as a failed result, not as a response with some status.
  const Result<HttpResponse> refused = client.value()->get(server.url);
  ASSERT_FALSE(refused) << "answered " << refused.value().status;
  // A secure failure (Windows reports the failed check itself, Wine the channel it ended).
  EXPECT_TRUE(refused.error().find("(os error 12175)") != std::string::npos ||
              refused.error().find("(os error 12157)") != std::string::npos)
      << refused.error();
}

TEST(WinHttp, StatusAndBodyOfALoopbackServerAndNoBodyReadOutside2xx) {
  const std::string base = narrow(zb::testing::environment(L"ZB_HTTP_URL"));
  ASSERT_FALSE(base.empty()) << "run by scripts/test-windows.sh, which starts the server";
  const auto client = make_winhttp_client();
  ASSERT_TRUE(client);
  const Result<HttpResponse> ok = client.value()->get(base + "/Paris%20Nord?format=j1");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok.value().status, 200);
  // The server echoes the request, which shows that the escaped space and the query went out
  // unchanged and which agent name was sent.
  EXPECT_EQ(ok.value().body, "{\"path\":\"/Paris%20Nord?format=j1\",\"agent\":\"ZibrelToolbar/1.0.0\"}");
  EXPECT_FALSE(ok.value().body_error);
  const Result<HttpResponse> unavailable = client.value()->get(base + "/status/503");
  // A 503 is still a successful exchange: the result holds a response, and the caller has to look
  // at the status. Its body is left empty.
  ASSERT_TRUE(unavailable) << unavailable.error();
  EXPECT_EQ(unavailable.value().status, 503);
  EXPECT_EQ(unavailable.value().body, "");
  RequestLimits small;
  // Ten bytes is less than the opening of the echoed JSON seen above. Going over the limit is
  // reported in `body_error`, while the call itself still succeeds.
  small.max_body_bytes = 10;
  const Result<HttpResponse> large = client.value()->get(base + "/x", small);
  ASSERT_TRUE(large) << large.error();
  EXPECT_TRUE(large.value().body_error) << "a body over the limit is not kept";
}

}  // namespace
}  // namespace zb
