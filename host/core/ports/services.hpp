#pragma once
// System actions behind the commands. Each has a Linux implementation in the platform layer
// and a recording fake in the tests; a Windows backend implements the same interfaces.
#include <cstdint>
#include <optional>
#include <string>

#include "result.hpp"

namespace zb {

/// Starts an allow-listed program by the (validated) name the page sent; does not wait.
class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  virtual Status launch(const std::string& app_name) = 0;
};

/// Hands a checked web address to the desktop's default handler.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Status open(const std::string& url) = 0;
};

/// The PNG bytes of a program's icon.
class IconSource {
 public:
  virtual ~IconSource() = default;
  virtual Result<std::string> png_icon(const std::string& app_name) = 0;
};

/// Cumulative processor times, in any consistent unit.
struct CpuTimes {
  std::uint64_t idle;
  std::uint64_t total;
};

struct MemoryFigures {
  std::uint64_t total_bytes;
  std::uint64_t available_bytes;
};

/// Raw figures of the running system.
class StatsSource {
 public:
  virtual ~StatsSource() = default;
  virtual std::optional<CpuTimes> cpu_times() = 0;
  virtual std::optional<MemoryFigures> memory() = 0;
  virtual std::uint64_t process_count() = 0;
  /// The sampling pause between two processor readings.
  virtual void pause(unsigned milliseconds) = 0;
};

/// The start-at-login entry of the running executable.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

/// Keystrokes sent to whatever has the focus.
enum class KeyAction { TaskView, MinimizeAll };

class KeySender {
 public:
  virtual ~KeySender() = default;
  /// Starts the sending and returns; the keystroke arrives after the answer.
  virtual Status send(KeyAction action) = 0;
};

/// The per-user configuration directory and the files in it.
class ConfigFiles {
 public:
  virtual ~ConfigFiles() = default;
  /// The program's configuration directory, or the reason it cannot be determined.
  virtual Result<std::string> config_dir() = 0;
  virtual Status create_dirs(const std::string& dir) = 0;
  virtual std::optional<std::string> read_file(const std::string& path) = 0;
  /// Replaces the file's whole content; the old content survives any failure.
  virtual Status write_file_atomic(const std::string& path, const std::string& bytes) = 0;
};

/// Every service a command may use; pointers stay valid for the program's life.
struct Services {
  AppLauncher* launcher = nullptr;
  UrlOpener* opener = nullptr;
  IconSource* icons = nullptr;
  StatsSource* stats = nullptr;
  Autostart* autostart = nullptr;
  KeySender* keys = nullptr;
  ConfigFiles* files = nullptr;
};

}  // namespace zb
