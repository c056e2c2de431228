#include "linux/system/launcher_linux.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <system_error>

#include "services/app_names.hpp"
#include "services/system_error.hpp"

extern char** environ;

namespace zb::linux_platform {
namespace {

std::vector<ProgramCandidate> join(std::vector<ProgramCandidate> a, const std::vector<ProgramCandidate>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::map<std::string_view, LinuxProgram>& table() {
  // Built at first use, like the lists it copies, so a lookup from another file's static
  // initialiser never sees them still empty.
  static const std::vector<ProgramCandidate> kTerminals = {
      {"x-terminal-emulator", {}}, {"gnome-terminal", {}}, {"kgx", {}},   {"konsole", {}},
      {"xfce4-terminal", {}},      {"mate-terminal", {}},  {"lxterminal", {}}, {"tilix", {}},
      {"terminator", {}},          {"alacritty", {}},      {"kitty", {}},  {"xterm", {}}};
  static const std::vector<ProgramCandidate> kTextEditors = {
      {"gnome-text-editor", {}}, {"gedit", {}}, {"kate", {}},       {"kwrite", {}}, {"mousepad", {}},
      {"pluma", {}},             {"xed", {}},   {"featherpad", {}}, {"leafpad", {}}};

  static const std::map<std::string_view, LinuxProgram> kTable = {
      {"cmd.exe", {kTerminals, {"utilities-terminal"}}},
      {"wt.exe", {kTerminals, {"utilities-terminal"}}},
      // PowerShell is a shell: it runs in a terminal, and where it is not installed the name has
      // no counterpart (a plain terminal would be the other button's program under its name).
      {"powershell.exe",
       {{{"x-terminal-emulator", {"-e", "pwsh"}}, {"gnome-terminal", {"--", "pwsh"}}, {"konsole", {"-e", "pwsh"}},
         {"xfce4-terminal", {"-x", "pwsh"}}, {"mate-terminal", {"-x", "pwsh"}}, {"lxterminal", {"-e", "pwsh"}},
         {"tilix", {"-e", "pwsh"}}, {"terminator", {"-x", "pwsh"}}, {"alacritty", {"-e", "pwsh"}},
         {"kitty", {"pwsh"}}, {"xterm", {"-e", "pwsh"}}},
        {"utilities-terminal"},
        "pwsh"}},
      {"calc.exe",
       {{{"gnome-calculator", {}}, {"kcalc", {}}, {"galculator", {}}, {"mate-calc", {}}, {"qalculate-gtk", {}},
         {"xcalc", {}}},
        {"accessories-calculator"}}},
      {"notepad.exe", {kTextEditors, {"accessories-text-editor"}}},
      {"notepad++.exe", {join({{"notepad-plus-plus", {}}, {"notepadqq", {}}}, kTextEditors), {"accessories-text-editor"}}},
      {"snippingtool.exe",
       {{{"gnome-screenshot", {"--interactive"}}, {"spectacle", {}}, {"flameshot", {"gui"}},
         {"xfce4-screenshooter", {}}, {"mate-screenshot", {"--interactive"}}},
        {"applets-screenshooter", "camera-photo"}}},
      {"explorer.exe",
       {{{"nautilus", {"$HOME"}}, {"dolphin", {"$HOME"}}, {"thunar", {"$HOME"}}, {"nemo", {"$HOME"}},
         {"caja", {"$HOME"}}, {"pcmanfm", {"$HOME"}}, {"pcmanfm-qt", {"$HOME"}}, {"xdg-open", {"$HOME"}}},
        {"system-file-manager", "folder"}}},
      {"taskmgr.exe",
       {{{"gnome-system-monitor", {}}, {"plasma-systemmonitor", {}}, {"ksysguard", {}}, {"xfce4-taskmanager", {}},
         {"mate-system-monitor", {}}, {"lxtask", {}}},
        {"utilities-system-monitor"}}},
      {"control.exe",
       {{{"gnome-control-center", {}}, {"systemsettings", {}}, {"xfce4-settings-manager", {}},
         {"mate-control-center", {}}, {"cinnamon-settings", {}}},
        {"preferences-system", "preferences-desktop"}}},
      {"mspaint.exe",
       {{{"pinta", {}}, {"kolourpaint", {}}, {"drawing", {}}, {"mtpaint", {}}, {"gimp", {}}},
        {"applications-graphics"}}},
      {"cleanmgr.exe",
       {{{"bleachbit", {}}, {"baobab", {}}, {"filelight", {}}, {"qdirstat", {}}}, {"drive-harddisk", "user-trash"}}},
      {"charmap.exe",
       {{{"gnome-characters", {}}, {"gucharmap", {}}, {"kcharselect", {}}}, {"accessories-character-map"}}},
      {"osk.exe", {{{"onboard", {}}, {"florence", {}}, {"xvkbd", {}}}, {"input-keyboard"}}},
      {"magnify.exe", {{{"kmag", {}}, {"magnus", {}}, {"xzoom", {}}}, {"zoom-in"}}},
      {"chrome.exe",
       {{{"google-chrome", {}}, {"google-chrome-stable", {}}, {"chromium", {}}, {"chromium-browser", {}}},
        {"web-browser", "applications-internet"}}},
      {"msedge.exe", {{{"microsoft-edge", {}}, {"microsoft-edge-stable", {}}}, {"web-browser", "applications-internet"}}},
      {"firefox.exe", {{{"firefox", {}}, {"firefox-esr", {}}}, {"web-browser", "applications-internet"}}},
      {"brave.exe", {{{"brave-browser", {}}, {"brave", {}}}, {"web-browser", "applications-internet"}}},
      {"opera.exe", {{{"opera", {}}}, {"web-browser", "applications-internet"}}},
      {"vivaldi.exe", {{{"vivaldi", {}}, {"vivaldi-stable", {}}}, {"web-browser", "applications-internet"}}},
      {"winword.exe",
       {{{"libreoffice", {"--writer"}}, {"lowriter", {}}, {"abiword", {}}, {"onlyoffice-desktopeditors", {}}},
        {"x-office-document"}}},
      {"excel.exe",
       {{{"libreoffice", {"--calc"}}, {"localc", {}}, {"gnumeric", {}}, {"onlyoffice-desktopeditors", {}}},
        {"x-office-spreadsheet"}}},
      {"powerpnt.exe",
       {{{"libreoffice", {"--impress"}}, {"loimpress", {}}, {"onlyoffice-desktopeditors", {}}},
        {"x-office-presentation"}}},
      {"outlook.exe", {{{"thunderbird", {}}, {"evolution", {}}, {"geary", {}}, {"kmail", {}}}, {"internet-mail"}}},
      {"onenote.exe", {{{"xournalpp", {}}, {"joplin", {}}}, {"accessories-text-editor"}}},
      {"spotify.exe", {{{"spotify", {}}}, {"multimedia-audio-player"}}},
      {"discord.exe", {{{"discord", {}}}, {"internet-chat"}}},
      {"slack.exe", {{{"slack", {}}}, {"internet-chat"}}},
      {"zoom.exe", {{{"zoom", {}}}, {"camera-web"}}},
      {"teams.exe", {{{"teams-for-linux", {}}, {"teams", {}}}, {"internet-chat"}}},
      {"telegram.exe", {{{"telegram-desktop", {}}, {"Telegram", {}}}, {"internet-chat"}}},
      {"whatsapp.exe", {{{"whatsapp-for-linux", {}}, {"whatsapp-desktop", {}}}, {"internet-chat"}}},
      {"vlc.exe", {{{"vlc", {}}}, {"multimedia-video-player"}}},
      {"potplayer.exe",
       {{{"smplayer", {}}, {"celluloid", {}}, {"totem", {}}, {"vlc", {}}}, {"multimedia-video-player"}}},
      {"obs64.exe", {{{"obs", {}}}, {"camera-video"}}},
      {"code.exe", {{{"code", {}}, {"codium", {}}}, {"accessories-text-editor"}}},
      {"code.cmd", {{{"code", {}}, {"codium", {}}}, {"accessories-text-editor"}}},
  };
  return kTable;
}

std::string os_error(int code) { return services::system_error_text(std::generic_category().message(code), code); }

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return {};
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Reads and writes only what is safe between fork and exec in a process that had threads.
[[noreturn]] void report_and_exit(int fd, int err) {
  [[maybe_unused]] const ssize_t n = write(fd, &err, sizeof err);
  _exit(127);
}

// Marks every descriptor from 3 up close-on-exec, with only calls that are safe between fork
// and exec. close_range's flag needs Linux 5.11 (ENOSYS or EINVAL before, or where a sandbox
// filters the call); then the open descriptors are listed from /proc, and without /proc every
// number below the descriptor limit is marked.
void mark_descriptors_close_on_exec() {
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) char buf[4096];
    bool listed = true;
    for (;;) {
      const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        listed = false;
        break;
      }
      for (long at = 0; at < n;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
        unsigned short length = 0;
        __builtin_memcpy(&length, buf + at + 16, sizeof length);
        const char* name = buf + at + 19;
        int fd = 0;
        bool number = *name != '\0';
        for (const char* c = name; *c; ++c) {
          if (*c < '0' || *c > '9') number = false;
          else fd = fd * 10 + (*c - '0');
        }
        if (number && fd > 2 && fd != dir) fcntl(fd, F_SETFD, FD_CLOEXEC);
        at += length;
      }
    }
    close(dir);
    if (listed) return;
  }
  rlimit limit{};
  const rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  for (rlim_t fd = 3; fd < top; ++fd) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// Double fork: the intermediate child starts a new session, forks the program and exits at
// once; the host reaps it immediately and the program is adopted by init (or the session's
// subreaper), which reaps it when it ends. The host never waits for the program itself and
// installs no SIGCHLD handling that could disturb GLib's own child watching.
Status spawn_detached(const std::string& path, const std::vector<std::string>& argv_text) {
  std::vector<char*> argv;
  for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return make_error(os_error(errno));

  const pid_t child = fork();
  if (child < 0) {
    const int err = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return make_error(os_error(err));
  }
  if (child == 0) {
    close(pipe_fds[0]);
    if (setsid() < 0) report_and_exit(pipe_fds[1], errno);
    const pid_t program = fork();
    if (program < 0) report_and_exit(pipe_fds[1], errno);
    if (program > 0) _exit(0);
    // The program starts with the default signal state, whatever the host ignores or blocks.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // No descriptor of the host leaks into the program (the error pipe is close-on-exec too).
    mark_descriptors_close_on_exec();
    execve(path.c_str(), argv.data(), environ);
    report_and_exit(pipe_fds[1], errno);
  }

  close(pipe_fds[1]);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  // End of file: every writer is gone, so the program was executed.
  int err = 0;
  ssize_t n;
  do {
    n = read(pipe_fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(pipe_fds[0]);
  if (n == static_cast<ssize_t>(sizeof err)) return make_error(os_error(err));
  return {};
}

// The first installed way to run the program a name stands for: its file and arguments.
struct Resolved {
  std::string path;
  std::vector<std::string> argv;
};

std::optional<Resolved> resolve(const std::string& app_name) {
  std::vector<ProgramCandidate> attempts;
  const LinuxProgram* program = linux_program_for(app_name);
  if (program) {
    if (!program->needs.empty() && find_on_path(program->needs).empty()) return std::nullopt;
    attempts = program->candidates;
  }
  if (const std::string_view stem = name_without_extension(app_name); !stem.empty() && (!program || program->needs.empty()))
    attempts.push_back({stem, {}});

  for (const ProgramCandidate& c : attempts) {
    std::string path = find_on_path(c.command);
    if (path.empty()) continue;
    std::vector<std::string> argv{std::string(c.command)};
    for (std::string_view a : c.arguments) {
      if (a != "$HOME") {
        argv.emplace_back(a);
      } else if (std::string home = home_folder(); !home.empty()) {
        argv.push_back(std::move(home));
      }
    }
    return Resolved{std::move(path), std::move(argv)};
  }
  return std::nullopt;
}

class LinuxAppLauncher : public AppLauncher {
 public:
  Status launch(const std::string& app_name) override {
    const std::optional<Resolved> found = resolve(app_name);
    if (!found) return make_error(os_error(ENOENT));
    return spawn_detached(found->path, found->argv);
  }

  // A shell run in a terminal is named by the shell: that is the program the person asked for.
  std::optional<std::string> program_for(const std::string& app_name) override {
    const std::optional<Resolved> found = resolve(app_name);
    if (!found) return std::nullopt;
    const LinuxProgram* program = linux_program_for(app_name);
    if (program && !program->needs.empty()) return std::string(program->needs);
    return found->argv.front();
  }
};

}  // namespace

const LinuxProgram* linux_program_for(std::string_view app_name) {
  const auto it = table().find(services::ascii_lower(app_name));
  return it == table().end() ? nullptr : &it->second;
}

std::string_view name_without_extension(std::string_view app_name) {
  const std::size_t dot = app_name.rfind('.');
  return dot == std::string_view::npos ? app_name : app_name.substr(0, dot);
}

std::string find_on_path(std::string_view command) {
  if (command.empty()) return {};
  if (command.find('/') != std::string_view::npos) {
    std::string path(command);
    return is_executable_file(path) ? path : std::string();
  }
  const char* env = std::getenv("PATH");
  const std::string_view dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(start, end - start));
    // An empty entry means the current folder; a program started for the page never comes
    // from wherever the host happens to run.
    if (!dir.empty() && dir[0] == '/') {
      std::string path = dir + "/" + std::string(command);
      if (is_executable_file(path)) return path;
    }
    start = end + 1;
  }
  return {};
}

std::unique_ptr<AppLauncher> make_linux_app_launcher() { return std::make_unique<LinuxAppLauncher>(); }

}  // namespace zb::linux_platform
