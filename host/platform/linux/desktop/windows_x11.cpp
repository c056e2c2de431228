#include "linux/desktop/windows_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkx.h>
#include <unistd.h>
#include <xcb/xcb.h>
// Xlib names its status type with a macro; ours is zb::Status.
#undef Status

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux/system/glib_handles.hpp"
#include "linux/desktop/window_program.hpp"
#include "services/icon_data.hpp"
#include "services/window_match.hpp"

namespace zb::linux_platform {
namespace {

// Far more windows than any desktop holds: the list is read in one request.
constexpr std::uint32_t kMaxClients = 1024;
// A title longer than this is cut (the row shows one line).
constexpr std::uint32_t kMaxTitleWords = 256;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

enum AtomIndex { kClientList, kWmName, kUtf8, kWmPid, kWmState, kSkipTaskbar, kWmIcon, kAtomCount };
constexpr std::array<const char*, kAtomCount> kAtomNames = {"_NET_CLIENT_LIST", "_NET_WM_NAME", "UTF8_STRING",
                                                            "_NET_WM_PID",      "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                                            "_NET_WM_ICON"};

// The rows' icon size, as the applications' rows.
constexpr int kIconSize = 32;
// A window's icons are read up to this many 32-bit words (every size it offers, up to a
// 512-pixel square and a few smaller ones); a larger property is read no further.
constexpr std::uint32_t kMaxIconWords = 400 * 1024;
// The largest side of an icon taken from a window.
constexpr std::uint32_t kMaxIconSide = 1024;
// The icons kept, by window, while the windows last.
constexpr std::size_t kMaxCachedIcons = 256;

// _NET_WM_ICON: sizes one after another, each its width, its height and its pixels as ARGB
// words, not premultiplied. The smallest at least the row's size is scaled down to it; without
// one the largest is scaled up.
std::optional<std::string> icon_png(const std::uint32_t* words, std::size_t count) {
  const std::uint32_t* best = nullptr;
  std::uint32_t best_side = 0;
  for (std::size_t i = 0; i + 2 <= count;) {
    const std::uint32_t w = words[i], h = words[i + 1];
    if (w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide || count - i - 2 < std::size_t{w} * h) break;
    const std::uint32_t side = std::min(w, h);
    const bool big_enough = side >= kIconSize;
    const bool best_big_enough = best_side >= kIconSize;
    if (!best || (big_enough && (!best_big_enough || side < best_side)) || (!big_enough && !best_big_enough && side > best_side)) {
      best = words + i;
      best_side = side;
    }
    i += 2 + std::size_t{w} * h;
  }
  if (!best) return std::nullopt;
  const int w = static_cast<int>(best[0]), h = static_cast<int>(best[1]);
  std::vector<guchar> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t p = 0; p < static_cast<std::size_t>(w) * h; ++p) {
    const std::uint32_t argb = best[2 + p];
    rgba[p * 4] = static_cast<guchar>(argb >> 16);
    rgba[p * 4 + 1] = static_cast<guchar>(argb >> 8);
    rgba[p * 4 + 2] = static_cast<guchar>(argb);
    rgba[p * 4 + 3] = static_cast<guchar>(argb >> 24);
  }
  const GObjectPtr<GdkPixbuf> source(
      gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4, nullptr, nullptr));
  if (!source) return std::nullopt;
  // The longer side to the row's size, the other in proportion.
  const double scale = static_cast<double>(kIconSize) / std::max(w, h);
  const GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(source.get(), std::max(1, static_cast<int>(w * scale + 0.5)),
                                                             std::max(1, static_cast<int>(h * scale + 0.5)),
                                                             GDK_INTERP_BILINEAR));
  if (!scaled) return std::nullopt;
  gchar* buffer = nullptr;
  gsize length = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &length, "png", nullptr, nullptr);
  const GCharPtr owned(buffer);
  if (!saved || length == 0) return std::nullopt;
  return std::string(buffer, length);
}

// WM_CLASS's instance: the part before the first NUL.
std::string instance_name(const std::string& wm_class) {
  return wm_class.substr(0, wm_class.find('\0'));
}

std::string property_text(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 8) return {};
  const auto* data = static_cast<const char*>(xcb_get_property_value(r));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

// WM_CLASS holds the instance and the class, each ended by NUL: the class names the program.
std::string class_name(const std::string& wm_class) {
  const std::size_t nul = wm_class.find('\0');
  if (nul == std::string::npos) return wm_class;
  std::string cls = wm_class.substr(nul + 1);
  if (const std::size_t end = cls.find('\0'); end != std::string::npos) cls.resize(end);
  return cls;
}

class X11OpenWindows final : public OpenWindows {
 public:
  X11OpenWindows() = default;
  ~X11OpenWindows() override {
    if (conn_) xcb_disconnect(conn_);
  }
  X11OpenWindows(const X11OpenWindows&) = delete;
  X11OpenWindows& operator=(const X11OpenWindows&) = delete;

  Result<std::vector<OpenWindow>> list() override {
    std::lock_guard lock(mutex_);
    if (!connect()) return make_error("serveur X injoignable");
    XcbReply<xcb_get_property_reply_t> clients(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, root_, atoms_[kClientList], XCB_ATOM_WINDOW, 0, kMaxClients), nullptr));
    std::vector<OpenWindow> out;
    if (!clients || clients->format != 32) return out;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
    const int n = xcb_get_property_value_length(clients.get()) / 4;
    // Every request first, then every reply: one round trip for the whole list.
    struct Pending {
      xcb_window_t id;
      xcb_get_property_cookie_t name, legacy_name, wm_class, pid, state;
    };
    std::vector<Pending> pending;
    for (int i = 0; i < n; ++i) {
      const xcb_window_t w = ids[i];
      pending.push_back({w, xcb_get_property(conn_, 0, w, atoms_[kWmName], atoms_[kUtf8], 0, kMaxTitleWords),
                         xcb_get_property(conn_, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, kMaxTitleWords),
                         xcb_get_property(conn_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                         xcb_get_property(conn_, 0, w, atoms_[kWmPid], XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(conn_, 0, w, atoms_[kWmState], XCB_ATOM_ATOM, 0, 32)});
    }
    // The icons of windows gone are dropped.
    std::erase_if(icons_, [&](const auto& kept) { return std::find(ids, ids + n, kept.first) == ids + n; });
    const auto own_pid = static_cast<std::uint32_t>(getpid());
    for (const Pending& p : pending) {
      // A window gone since the list was read answers an error: it is left out.
      XcbReply<xcb_get_property_reply_t> name(xcb_get_property_reply(conn_, p.name, nullptr));
      XcbReply<xcb_get_property_reply_t> legacy(xcb_get_property_reply(conn_, p.legacy_name, nullptr));
      XcbReply<xcb_get_property_reply_t> wm_class(xcb_get_property_reply(conn_, p.wm_class, nullptr));
      XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(conn_, p.pid, nullptr));
      XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(conn_, p.state, nullptr));
      if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4 &&
          *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) == own_pid)
        continue;
      if (state && state->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
        const int count = xcb_get_property_value_length(state.get()) / 4;
        if (std::find(atoms, atoms + count, atoms_[kSkipTaskbar]) != atoms + count) continue;
      }
      std::string title = property_text(name.get());
      if (title.empty()) title = property_text(legacy.get());
      if (title.empty()) continue;
      out.push_back(OpenWindow{p.id, std::move(title), class_name(property_text(wm_class.get()))});
    }
    return out;
  }

  std::string icon(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    if (const auto kept = icons_.find(id); kept != icons_.end()) return kept->second;
    if (!connect()) return {};
    const auto w = static_cast<xcb_window_t>(id);
    const xcb_get_property_cookie_t icon_cookie =
        xcb_get_property(conn_, 0, w, atoms_[kWmIcon], XCB_ATOM_CARDINAL, 0, kMaxIconWords);
    const xcb_get_property_cookie_t class_cookie = xcb_get_property(conn_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
    XcbReply<xcb_get_property_reply_t> icon(xcb_get_property_reply(conn_, icon_cookie, nullptr));
    XcbReply<xcb_get_property_reply_t> wm_class(xcb_get_property_reply(conn_, class_cookie, nullptr));
    // A window gone answers errors: nothing is kept for it.
    if (!icon && !wm_class) return {};
    std::string url;
    if (icon && icon->format == 32)
      if (auto png = icon_png(static_cast<const std::uint32_t*>(xcb_get_property_value(icon.get())),
                              static_cast<std::size_t>(xcb_get_property_value_length(icon.get())) / 4))
        url = services::png_data_url(*png);
    // A window that draws no icon of its own (xterm) gets its program's, through the desktop
    // entry its class names, by the applications' icon rules.
    if (url.empty()) {
      const std::string text = property_text(wm_class.get());
      url = window_program_icon(instance_name(text), class_name(text));
    }
    if (icons_.size() >= kMaxCachedIcons) icons_.clear();
    icons_.emplace(id, url);
    return url;
  }

  zb::Status activate(std::uint64_t id) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return make_error(std::string(services::kUnknownWindow));
    // Only a window the window manager lists, and never one of ours.
    Result<std::vector<OpenWindow>> windows = list();
    if (!windows) return make_error(windows.error());
    const auto& all = windows.value();
    if (std::none_of(all.begin(), all.end(), [&](const OpenWindow& w) { return w.id == id; }))
      return make_error(std::string(services::kUnknownWindow));
    Display* x = gdk_x11_display_get_xdisplay(display);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(id);
    ev.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    ev.xclient.format = 32;
    // As a pager does, for the person: the window manager gives the focus without its
    // focus-stealing rules, and the time is that of the key or click that chose the row.
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = static_cast<long>(gdk_x11_display_get_user_time(display));
    ev.xclient.data.l[2] = 0;
    gdk_x11_display_error_trap_push(display);
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(x);
    if (gdk_x11_display_error_trap_pop(display) != 0) return make_error(std::string(services::kUnknownWindow));
    return zb::Status::success();
  }

 private:
  // A connection of its own, so reading many properties never waits on GDK's or is mixed
  // with its events; xcb reports a vanished window as a reply error, not through the
  // process-wide Xlib error handler.
  bool connect() {
    if (conn_) return true;
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    if (!c || xcb_connection_has_error(c)) {
      if (c) xcb_disconnect(c);
      return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      xcb_disconnect(c);
      return false;
    }
    root_ = it.data->root;
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (std::size_t i = 0; i < kAtomCount; ++i)
      cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(kAtomNames[i])),
                                   kAtomNames[i]);
    for (std::size_t i = 0; i < kAtomCount; ++i) {
      XcbReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
      atoms_[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    conn_ = c;
    return true;
  }

  std::mutex mutex_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  std::array<xcb_atom_t, kAtomCount> atoms_{};
  // Each window's icon as a PNG data URL, empty for none, read once.
  std::map<std::uint64_t, std::string> icons_;
};

}  // namespace

std::unique_ptr<OpenWindows> make_x11_open_windows() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::make_unique<X11OpenWindows>();
}

}  // namespace zb::linux_platform
