/*
 * Looks a program up in an ordered list of folders, starts it with CreateProcessW and, on request,
 * waits for its exit code. run_program() takes the full path from find_program(), prepares the
 * standard handles the child inherits, and reads captured output on a second thread while it waits
 * for the process. The closing order of the pipe ends matters: the reader sees the end only once
 * no write end is open, and it must have finished before the read end is closed.
 */
#include "windows/system/process_win.hpp"

#include "windows/system/win_text.hpp"

namespace zb::windows_platform {
namespace {

// A missing path and a folder both answer false, so a folder that bears the program's name is not
// taken for it.
bool is_file(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring folder_of(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  const wchar_t last = folder.back();
  return (last == L'\\' || last == L'/') ? folder + name : folder + L"\\" + name;
}

bool ends_with_exe(const std::wstring& name) {
  // Keeps the subtraction below from wrapping around on a shorter name such as "reg".
  if (name.size() < 4) return false;
  std::wstring tail = name.substr(name.size() - 4);
  for (wchar_t& c : tail) c = static_cast<wchar_t>(towlower(c));
  return tail == L".exe";
}

// Null and INVALID_HANDLE_VALUE both count as no handle, because CreateThread reports failure with
// the first and CreateFileW with the second.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Empties the pipe so that the child cannot block on a full one. It returns when ReadFile fails,
// which happens once the last write end is closed or the read is cancelled.
DWORD WINAPI drain(void* pipe) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(static_cast<HANDLE>(pipe), buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  return 0;
}

}  // namespace

Result<std::wstring> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return make_error(last_error_text());
    // A buffer that is too small gets a truncated path and a result equal to its size, so only a
    // smaller result proves the path whole. Otherwise the size doubles: 260, 520, 1040.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::wstring> find_program(const std::wstring& name) {
  // A separator or a colon marks a name that brings its own folder or drive; it is returned
  // without testing that the file exists.
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  const std::wstring file = ends_with_exe(name) ? name : name + L".exe";
  std::vector<std::wstring> folders;
  if (const Result<std::wstring> self = executable_path()) folders.push_back(folder_of(self.value()));
  wchar_t dir[MAX_PATH];
  // When the buffer is too small the result is the size needed, so a value of MAX_PATH or more
  // skips the folder.
  if (UINT n = GetSystemDirectoryW(dir, MAX_PATH); n && n < MAX_PATH) folders.emplace_back(dir, n);
  if (UINT n = GetWindowsDirectoryW(dir, MAX_PATH); n && n < MAX_PATH) folders.emplace_back(dir, n);
  if (DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0); n > 0) {
    std::wstring path(n, L'\0');
    // The size asked for first includes the terminator; the second call returns the length without
    // it, and the resize drops it.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
    std::size_t at = 0;
    while (at <= path.size()) {
      const std::size_t end = std::min(path.find(L';', at), path.size());
      std::wstring part = path.substr(at, end - at);
      if (part.size() >= 2 && part.front() == L'"' && part.back() == L'"') part = part.substr(1, part.size() - 2);
      // An empty part, as in "C:\a;;D:\b", is skipped: join() would turn it into a bare file name,
      // which is looked up in the current folder.
      if (!part.empty()) folders.push_back(part);
      at = end + 1;
    }
  }
  for (const std::wstring& folder : folders)
    if (const std::wstring candidate = join(folder, file); is_file(candidate)) return candidate;
  return make_error(system_error_text(ERROR_FILE_NOT_FOUND));
}

Result<DWORD> run_program(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const RunOptions& options) {
  const Result<std::wstring> path = find_program(program);
  if (!path) return make_error(path.error());
  std::wstring line = command_line(program, arguments);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle read_end, write_end, input;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  BOOL inherit_handles = FALSE;
  if (options.capture_output || options.empty_input) {
    // With this flag the child takes all three standard handles from `si`, so the ones not
    // redirected below must be filled with our own.
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (options.capture_output) {
      if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) return make_error(last_error_text());
      // The pipe was created with both ends inheritable; only the write end is meant for the
      // child.
      SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
      si.hStdOutput = write_end.h;
      si.hStdError = write_end.h;
    }
    if (options.empty_input) {
      input.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
      if (input.h == INVALID_HANDLE_VALUE) return make_error(last_error_text());
      si.hStdInput = input.h;
    }
    inherit_handles = TRUE;
  }
  PROCESS_INFORMATION pi{};
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.no_window ? CREATE_NO_WINDOW : 0);
  // The full path is passed apart from the command line, so CreateProcessW does no search of its
  // own. The line must be writable, because the function may modify it.
  if (!CreateProcessW(path.value().c_str(), line.data(), nullptr, nullptr, inherit_handles, flags, nullptr, nullptr,
                      &si, &pi))
    return make_error(last_error_text());
  Handle process(pi.hProcess), thread(pi.hThread);
  if (!options.wait) return DWORD{0};
  Handle reader;
  if (options.capture_output) {
    // Our copy of the write end closed, the read ends when the program and its children do.
    CloseHandle(write_end.h);
    // Cleared so that the destructor does not close the same handle a second time.
    write_end.h = nullptr;
    reader.h = CreateThread(nullptr, 0, drain, read_end.h, 0, nullptr);
    // Without a thread the pipe is emptied here, before the wait, so the child still cannot block
    // on it.
    if (!reader.h) drain(read_end.h);
  }
  const DWORD waited = WaitForSingleObject(process.h, INFINITE);
  // Saved at once, since the calls that stop the reader may replace it.
  const DWORD wait_error = GetLastError();
  if (reader.h) {
    // A grandchild still holding the pipe must not hold us: stop reading once the program ended.
    if (WaitForSingleObject(reader.h, 2000) != WAIT_OBJECT_0) {
      // Cancelling makes the blocked ReadFile fail, so drain() returns. The wait after it is
      // needed because read_end closes when this function leaves, and the thread must no longer be
      // using it.
      CancelSynchronousIo(reader.h);
      WaitForSingleObject(reader.h, INFINITE);
    }
  }
  if (waited != WAIT_OBJECT_0) return make_error(system_error_text(wait_error));
  DWORD code = 0;
  if (!GetExitCodeProcess(process.h, &code)) return make_error(last_error_text());
  return code;
}

}  // namespace zb::windows_platform
