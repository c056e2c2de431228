#include "linux/desktop/windows_wayland.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linux/desktop/window_program.hpp"
#include "services/window_match.hpp"

namespace zb::linux_platform {
namespace {

// The foreign-toplevel management protocol's two interfaces at version 1, written out as the
// wayland scanner would: requests and events in the order the protocol numbers them, each with
// its wire signature and the interfaces of its object arguments. No Debian package here installs
// the protocol's description, and version 1 is all the rows need: binding it keeps the
// compositor from sending the later versions' events, which these tables do not know.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kSeatType[] = {&wl_seat_interface};
const wl_interface* kOutputType[] = {&wl_output_interface};
const wl_interface* kRectangleTypes[] = {&wl_surface_interface, nullptr, nullptr, nullptr, nullptr};

enum HandleRequest : std::uint32_t {
  kSetMaximized,
  kUnsetMaximized,
  kSetMinimized,
  kUnsetMinimized,
  kActivate,
  kClose,
  kSetRectangle,
  kDestroy,
};
const wl_message kHandleRequests[] = {
    {"set_maximized", "", kNoTypes},        {"unset_maximized", "", kNoTypes}, {"set_minimized", "", kNoTypes},
    {"unset_minimized", "", kNoTypes},      {"activate", "o", kSeatType},      {"close", "", kNoTypes},
    {"set_rectangle", "oiiii", kRectangleTypes}, {"destroy", "", kNoTypes},
};
const wl_message kHandleEvents[] = {
    {"title", "s", kNoTypes}, {"app_id", "s", kNoTypes}, {"output_enter", "o", kOutputType},
    {"output_leave", "o", kOutputType}, {"state", "a", kNoTypes}, {"done", "", kNoTypes},
    {"closed", "", kNoTypes},
};
const wl_interface kHandleInterface = {"zwlr_foreign_toplevel_handle_v1", 1, 8, kHandleRequests, 7, kHandleEvents};

const wl_interface* kNewHandleType[] = {&kHandleInterface};
const wl_message kManagerRequests[] = {{"stop", "", kNoTypes}};
const wl_message kManagerEvents[] = {{"toplevel", "n", kNewHandleType}, {"finished", "", kNoTypes}};
const wl_interface kManagerInterface = {"zwlr_foreign_toplevel_manager_v1", 1, 1, kManagerRequests, 2, kManagerEvents};

// The events' handlers, in the events' order, as libwayland calls them.
struct ManagerListener {
  void (*toplevel)(void* data, wl_proxy* manager, wl_proxy* handle);
  void (*finished)(void* data, wl_proxy* manager);
};
struct HandleListener {
  void (*title)(void* data, wl_proxy* handle, const char* title);
  void (*app_id)(void* data, wl_proxy* handle, const char* app_id);
  void (*output_enter)(void* data, wl_proxy* handle, wl_proxy* output);
  void (*output_leave)(void* data, wl_proxy* handle, wl_proxy* output);
  void (*state)(void* data, wl_proxy* handle, wl_array* state);
  void (*done)(void* data, wl_proxy* handle);
  void (*closed)(void* data, wl_proxy* handle);
};

template <class Listener>
void listen_to(wl_proxy* proxy, const Listener& listener, void* data) {
  // The generated code's cast: libwayland reads the struct as an array of function pointers.
  wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), data);
}

// The icons kept, by app id, while the program runs.
constexpr std::size_t kMaxCachedIcons = 256;

class WaylandOpenWindows;

struct Toplevel {
  WaylandOpenWindows* owner;
  std::uint64_t id;
  wl_proxy* handle;
  std::string title;
  std::string app_id;
  // Until the compositor's first "done" the toplevel is only partly described: not listed.
  bool described = false;
};

class WaylandOpenWindows final : public OpenWindows {
 public:
  explicit WaylandOpenWindows(std::string own_app_id) : own_app_id_(std::move(own_app_id)) {}
  ~WaylandOpenWindows() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      // Unwoken, the thread would wait in poll() for ever and the join with it.
      if (write(wake_, &one, sizeof one) != sizeof one) std::abort();
      thread_.join();
    }
    for (auto& [id, toplevel] : toplevels_) wl_proxy_destroy(toplevel->handle);
    toplevels_.clear();
    if (manager_) wl_proxy_destroy(manager_);
    if (seat_) wl_proxy_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
    if (wake_ >= 0) close(wake_);
  }
  WaylandOpenWindows(const WaylandOpenWindows&) = delete;
  WaylandOpenWindows& operator=(const WaylandOpenWindows&) = delete;

  // Connects, binds the manager and a seat, and reads the toplevels open now (the second round
  // trip) before the thread takes over, so the first keystroke already finds them.
  bool start() {
    display_ = wl_display_connect(nullptr);
    if (!display_) return false;
    registry_ = wl_display_get_registry(display_);
    static constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (wl_display_roundtrip(display_) < 0 || !manager_) return false;
    if (wl_display_roundtrip(display_) < 0) return false;
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) return false;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  Result<std::vector<OpenWindow>> list() override {
    std::lock_guard lock(mutex_);
    std::vector<OpenWindow> out;
    if (lost_) return out;
    for (const auto& [id, t] : toplevels_)
      if (listed(*t)) out.push_back(OpenWindow{id, t->title, t->app_id});
    return out;
  }

  std::string icon(std::uint64_t id) override {
    std::string app_id;
    {
      std::lock_guard lock(mutex_);
      const auto found = toplevels_.find(id);
      if (found == toplevels_.end() || !listed(*found->second)) return {};
      app_id = found->second->app_id;
    }
    std::lock_guard lock(icons_mutex_);
    if (const auto kept = icons_.find(app_id); kept != icons_.end()) return kept->second;
    std::string url = window_program_icon(app_id, app_id);
    if (icons_.size() >= kMaxCachedIcons) icons_.clear();
    icons_.emplace(app_id, url);
    return url;
  }

  zb::Status activate(std::uint64_t id) override {
    // Held while the request is written, so the thread cannot destroy the handle meanwhile.
    std::lock_guard lock(mutex_);
    const auto found = toplevels_.find(id);
    if (lost_ || !seat_ || found == toplevels_.end() || !listed(*found->second))
      return make_error(std::string(services::kUnknownWindow));
    wl_proxy* handle = found->second->handle;
    wl_proxy_marshal_flags(handle, kActivate, nullptr, wl_proxy_get_version(handle), 0, seat_);
    // The thread sleeps in poll() until the compositor speaks: the request leaves now.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) return make_error(std::string(services::kUnknownWindow));
    return zb::Status::success();
  }

 private:
  bool listed(const Toplevel& t) const { return t.described && !t.title.empty() && t.app_id != own_app_id_; }

  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* self = static_cast<WaylandOpenWindows*>(data);
    if (std::strcmp(interface, kManagerInterface.name) == 0 && !self->manager_) {
      self->manager_ = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
      // Before any event of the manager is read: one without a listener would be dropped, and
      // with it a toplevel.
      static constexpr ManagerListener kManagerListener{on_toplevel, on_finished};
      listen_to(self->manager_, kManagerListener, self);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
      self->seat_ = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}

  static void on_toplevel(void* data, wl_proxy*, wl_proxy* handle) {
    auto* self = static_cast<WaylandOpenWindows*>(data);
    std::lock_guard lock(self->mutex_);
    const std::uint64_t id = ++self->last_id_;
    auto toplevel = std::make_unique<Toplevel>(Toplevel{self, id, handle, {}, {}});
    static constexpr HandleListener kHandleListener{on_title,  on_app_id, on_output, on_output,
                                                    on_state,  on_done,   on_closed};
    listen_to(handle, kHandleListener, toplevel.get());
    self->toplevels_.emplace(id, std::move(toplevel));
  }
  // The compositor is done with the manager and has destroyed it: no new toplevels come.
  static void on_finished(void* data, wl_proxy* manager) {
    auto* self = static_cast<WaylandOpenWindows*>(data);
    wl_proxy_destroy(manager);
    self->manager_ = nullptr;
  }

  static void on_title(void* data, wl_proxy*, const char* title) {
    auto* t = static_cast<Toplevel*>(data);
    std::lock_guard lock(t->owner->mutex_);
    t->title = title ? title : "";
  }
  static void on_app_id(void* data, wl_proxy*, const char* app_id) {
    auto* t = static_cast<Toplevel*>(data);
    std::lock_guard lock(t->owner->mutex_);
    t->app_id = app_id ? app_id : "";
  }
  static void on_output(void*, wl_proxy*, wl_proxy*) {}
  static void on_state(void*, wl_proxy*, wl_array*) {}
  static void on_done(void* data, wl_proxy*) {
    auto* t = static_cast<Toplevel*>(data);
    std::lock_guard lock(t->owner->mutex_);
    t->described = true;
  }
  static void on_closed(void* data, wl_proxy* handle) {
    auto* t = static_cast<Toplevel*>(data);
    WaylandOpenWindows* self = t->owner;
    std::lock_guard lock(self->mutex_);
    wl_proxy_marshal_flags(handle, kDestroy, nullptr, wl_proxy_get_version(handle), WL_MARSHAL_FLAG_DESTROY);
    self->toplevels_.erase(t->id);
  }

  // Reads the compositor's events until the destructor wakes it: libwayland's way for a thread
  // that waits on the display's descriptor and on another one.
  void run() {
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
      while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return lose();
      // Destroy requests written while dispatching.
      wl_display_flush(display_);
      if (poll(fds, 2, -1) < 0) {
        wl_display_cancel_read(display_);
        if (errno == EINTR) continue;
        return lose();
      }
      if (fds[1].revents) {
        wl_display_cancel_read(display_);
        return;
      }
      if (fds[0].revents) {
        if (wl_display_read_events(display_) < 0) return lose();
      } else {
        wl_display_cancel_read(display_);
      }
      if (wl_display_dispatch_pending(display_) < 0) return lose();
    }
  }

  // The compositor went away or broke the connection: no rows from now on.
  void lose() {
    std::lock_guard lock(mutex_);
    lost_ = true;
  }

  const std::string own_app_id_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_proxy* manager_ = nullptr;
  wl_proxy* seat_ = nullptr;
  int wake_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  std::map<std::uint64_t, std::unique_ptr<Toplevel>> toplevels_;  // by id: in the order they opened
  std::uint64_t last_id_ = 0;
  bool lost_ = false;

  std::mutex icons_mutex_;
  std::map<std::string, std::string> icons_;  // by app id, empty for none
};

}  // namespace

std::unique_ptr<OpenWindows> make_wayland_open_windows(std::string own_app_id) {
  auto windows = std::make_unique<WaylandOpenWindows>(std::move(own_app_id));
  if (!windows->start()) return nullptr;
  return windows;
}

}  // namespace zb::linux_platform
