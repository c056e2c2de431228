#pragma once
// Starting the programs the host hands work to (PowerShell, reg.exe): found without the
// current folder, given an argument list by the quoting rule, never a command line of our own.
#include <windows.h>

#include <string>
#include <vector>

#include "result.hpp"

namespace zb::windows_platform {

/// The running executable's full path (GetModuleFileNameW, any length).
Result<std::wstring> executable_path();

/// A program name without a folder looked up, ".exe" added when it lacks it, in the host
/// executable's folder, the system folder, the Windows folder, then PATH; the current folder is
/// never searched. A name with a folder is taken as it is.
Result<std::wstring> find_program(const std::wstring& name);

struct RunOptions {
  bool no_window = false;        // CREATE_NO_WINDOW: no console is shown
  bool wait = false;             // wait for the end and answer its exit code
  bool capture_output = false;   // standard output and error read (and dropped) while waiting
  bool empty_input = false;      // standard input at its end from the start
};

/// Starts the program with these arguments; answers its exit code when waited for, else 0.
/// The error is the system error text when it cannot be started or waited for.
Result<DWORD> run_program(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const RunOptions& options);

}  // namespace zb::windows_platform
