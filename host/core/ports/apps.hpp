#pragma once
// The applications installed on the machine, as the desktop's own menus show them.
#include <cstddef>
#include <string>
#include <vector>

#include "result.hpp"

namespace zb {

/// One of an application's own actions (its entry's Actions=): "new-window", "New Window".
struct AppAction {
  std::string id;
  std::string name;
};

/// One installed application as a search answers it.
struct InstalledApp {
  std::string id;    // the desktop's identifier of the application, e.g. "org.example.Editor.desktop"
  std::string name;  // its name in the session's language
  std::string icon;  // a PNG data URL, empty when it has no icon that can be drawn
  /// What else finds it: its generic name, keywords, the program's file name.
  std::vector<std::string> also;
  /// Its own actions, in the entry's order.
  std::vector<AppAction> actions;
  // The program its entry runs as the entry names it ("xterm", "/opt/x/bin/x"), and where that
  // program is found on the search path; each empty when unknown. A typed program name or path
  // is resolved to the application by them.
  std::string program = {};
  std::string path = {};
};

class InstalledApps {
 public:
  virtual ~InstalledApps() = default;
  /// Every shown application, without icons (`icon` empty); the ranking chooses among them.
  virtual Result<std::vector<InstalledApp>> all() = 0;
  /// The application's icon as a PNG data URL, or empty. Slow the first time for each.
  virtual std::string icon(const std::string& id) = 0;
  /// Starts the application with this identifier, with no file or argument, without waiting.
  /// Any application the desktop shows in its menus may be started, whether or not a search
  /// answered it (stored shortcuts name one by its identifier); a hidden one, or an identifier
  /// the desktop does not know, is refused with `services::kUnknownAppId`. How often is bounded
  /// by the caller (`AppState::take_launch`), not here.
  virtual Status launch(const std::string& id) = 0;
  /// Starts one of the application's own actions, under the same rules as `launch`; an action
  /// the entry does not declare is refused with `services::kUnknownAppAction`.
  virtual Status launch_action(const std::string& id, const std::string& action) = 0;
};

}  // namespace zb
