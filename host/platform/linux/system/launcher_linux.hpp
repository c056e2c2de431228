#pragma once
// Starting an allowed program on Linux: each allowed name maps to the desktop's programs that
// do the same job, tried in order, then to the name without its extension on PATH.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/services.hpp"

namespace zb::linux_platform {

/// One way to run a program: its command and fixed arguments; "$HOME" stands for the user's
/// home folder.
struct ProgramCandidate {
  std::string_view command;
  std::vector<std::string_view> arguments;
};

/// The Linux side of one allowed name: programs to try, and themed icon names to show when
/// none of them has a desktop entry.
struct LinuxProgram {
  std::vector<ProgramCandidate> candidates;
  std::vector<std::string_view> icon_names;
  /// A program the candidates only host (a shell run in a terminal): without it on PATH the
  /// name has no Linux counterpart, and neither the candidates nor the bare name are tried.
  std::string_view needs = {};
};

/// The entry for a name (compared in lower case); nullptr for names without one.
const LinuxProgram* linux_program_for(std::string_view app_name);

/// The name without its last extension ("notepad++.exe" -> "notepad++"); unchanged when it has
/// none, empty for a name that is only an extension.
std::string_view name_without_extension(std::string_view app_name);

/// The executable file a command runs as, searched on $PATH; empty when there is none.
std::string find_on_path(std::string_view command);

/// Starts programs detached from the host: own session, no shell, never waited for, and
/// reaped at once so no zombie is left behind.
std::unique_ptr<AppLauncher> make_linux_app_launcher();

}  // namespace zb::linux_platform
