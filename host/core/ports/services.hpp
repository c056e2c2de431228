#pragma once
// System actions behind the commands. Each has a Linux implementation in the platform layer
// and a recording fake in the tests; a Windows backend implements the same interfaces.
#include <cstdint>
#include <optional>
#include <string>

#include "ports/apps.hpp"
#include "ports/calculator.hpp"
#include "ports/files.hpp"
#include "ports/found_files.hpp"
#include "ports/global_keys.hpp"
#include "ports/keys.hpp"
#include "ports/session.hpp"
#include "ports/windows.hpp"
#include "result.hpp"

namespace zb {
namespace ranking {
class ChoiceMemory;
}

/// Starts an allow-listed program by the (validated) name the page sent; does not wait.
class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  /// `app_name` is trimmed and allowed, in the letter case that was sent; the error is the
  /// system error text when nothing could be started.
  virtual Status launch(const std::string& app_name) = 0;
  /// The program `launch` would start for this allowed name, as the person knows it (its
  /// command name); nullopt when none is installed, so that the page offers no button for it.
  virtual std::optional<std::string> program_for(const std::string& app_name) = 0;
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
  /// `app_name` is a validated name (any program, not only allowed ones); the error is
  /// "icône introuvable" or a system error text.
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

/// Raw figures of the running system; a figure the system does not deliver is nullopt or 0.
class StatsSource {
 public:
  virtual ~StatsSource() = default;
  /// Processor times summed over all logical processors since boot.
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
  /// Writes or replaces the entry.
  virtual Status enable() = 0;
  /// Removes the entry; fails when there is none, as a removal of nothing is reported.
  virtual Status disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

/// Where the weather command sends its requests: scheme and host of a service that answers
/// "<base>/<city>?format=j1", and of the place search and forecast asked when that one gives
/// no answer. The composition root may override the public defaults.
struct WeatherSettings {
  std::string base_url = "https://wttr.in";
  std::string geocoding_base_url = "https://geocoding-api.open-meteo.com";
  std::string forecast_base_url = "https://api.open-meteo.com";
};

/// Where the suggestion command sends its requests: empty for each provider's own address, else
/// a scheme and host that stands in for all of them (the path and query stay the provider's).
struct SuggestSettings {
  std::string base_url;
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
  InstalledApps* apps = nullptr;
  GlobalKeys* global_keys = nullptr;
  Calculator* calculator = nullptr;
  Clipboard* clipboard = nullptr;
  SessionControl* session = nullptr;
  OpenWindows* windows = nullptr;
  FileFinder* found_files = nullptr;
  FileIndex* file_index = nullptr;  // none: the recent files alone
  ranking::ChoiceMemory* choices = nullptr;  // none: nothing is learnt
  WeatherSettings weather;
  SuggestSettings suggest;
};

}  // namespace zb
