// The bar and splash windows as real Win32 windows under Wine, placed through the real command
// table: sizes and places at the scale the run was set up with (ZB_EXPECT_SCALE, 1 unless the
// suite set Wine's LogPixels), and the keystrokes SendInput delivers to a window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "app_state.hpp"
#include "bridge/dispatcher.hpp"
#include "config.hpp"
#include "hotkey/accelerator.hpp"
#include "windows/desktop/global_keys_win.hpp"
#include "windows/desktop/keys_sendinput.hpp"
#include "windows/shell/win_shell.hpp"
#include "windows/support.hpp"
#include "windows/system/http_winhttp.hpp"
#include "windows/system/system_services_win.hpp"

namespace zb {
namespace {

using namespace zb::windows_platform;

// Runs each task on the caller's stack before returning. BarWindow::call needs this: it looks for
// the answer as soon as dispatch returns, so work handed to the runner must be over by then.
class InlineTasks final : public TaskRunner {
 public:
  void run_async(std::function<void()> task) override { task(); }
  void run_serial(std::function<void()> task) override { task(); }
  void run_apart(std::function<void()> task) override { task(); }
};

// An unset or empty variable means 1. Text that is no number gives 0 from atof, a scale the mode
// test refuses in its first assertion.
double expected_scale() {
  const char* s = std::getenv("ZB_EXPECT_SCALE");
  return s && *s ? std::atof(s) : 1.0;
}

// The cast is unchecked, so the handle must really be a WinWindow. If GetWindowRect fails the
// result stays all zeros, which no expected placement here matches.
RECT rect_of(WindowHandle* w) {
  RECT r{};
  GetWindowRect(static_cast<WinWindow*>(w)->hwnd(), &r);
  return r;
}

// Origin and size instead of a RECT's edges, so that an expectation reads as a place and a size
// and compares in one step.
struct Placed {
  long x, y, width, height;
  bool operator==(const Placed&) const = default;
};
// googletest finds this through the argument's namespace and prints a failed comparison as, for
// example, 1860x64@60,1016 instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Placed& p) {
  return o << p.width << "x" << p.height << "@" << p.x << "," << p.y;
}
// A RECT's right and bottom lie just outside it, so plain differences give the size: edges 60,
// 1016, 1920, 1080 become 1860 by 64 at (60, 1016).
Placed placed(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Sends commands by name through the dispatcher to real windows, with a new shell and state for
// each test. The dispatcher is declared last, so it is destroyed before the shell, state, services
// and tasks it was built on.
class BarWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell_.create_windows(nullptr, nullptr));
    // A borrowed pointer: files_ keeps the ownership, and being declared before services_ it
    // outlives it.
    services_.files = files_.get();
    dispatcher_ = std::make_unique<Dispatcher>(all_commands(), shell_, state_, services_, tasks_);
  }
  // Turns the callback into a return value. The callback writes to a local by reference, so it
  // must run before dispatch returns; if it has not, the caller gets the error "no answer" and not
  // an empty optional.
  Answer call(std::string_view name, const Json& args = Json::object()) {
    std::optional<Answer> answer;
    EXPECT_TRUE(dispatcher_->dispatch(name, args, "main", [&](Answer a) { answer = std::move(a); }));
    return answer ? std::move(*answer) : make_error("no answer");
  }
  WinShell shell_{app_configuration()};
  InlineTasks tasks_;
  AppState state_{make_winhttp_client().value()};
  std::unique_ptr<ConfigFiles> files_ = make_roaming_config_files("com.zibrel.toolbar");
  Services services_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(BarWindow, MonitorAndScaleAreThoseOfTheDisplay) {
  // Two layers to check: the outer result says whether the query worked, the optional inside it
  // whether a monitor was found.
  const Result<std::optional<MonitorInfo>> m = shell_.window(kMainLabel)->current_monitor();
  ASSERT_TRUE(m);
  ASSERT_TRUE(m.value());
  EXPECT_EQ(m.value()->x, 0);
  EXPECT_EQ(m.value()->y, 0);
  EXPECT_EQ(m.value()->width, 1920);
  EXPECT_EQ(m.value()->height, 1080);
  EXPECT_DOUBLE_EQ(m.value()->scale_factor, expected_scale());
}

TEST_F(BarWindow, ModesPlaceTheWindowInPhysicalPixelsOfTheMonitorsScale) {
  // At 1: the area is 1920×1080; at 1.5 (LogPixels 144) it is 1280×720 logical pixels.
  const bool large = expected_scale() == 1.5;
  ASSERT_TRUE(expected_scale() == 1.0 || large) << "no expectations for this scale";
  struct Case {
    const char* mode;
    double stored_x, stored_y;
    Placed at_1, at_1_5;
  };
  // Bar: its width is the logical screen width less 60, so 1920 - 60 = 1860 at 1, and (1280 - 60)
  // × 1.5 = 1830 at 1.5, which leaves 1920 - 1830 = 90 as the rightmost x. Picker: centred, (1920
  // - 560) / 2 = 680. Settings: 840 high fits at 1, but at 1.5 the screen has 720 logical pixels,
  // so the height becomes 696, or 1044 physical, with 18 above and below.
  const Case cases[] = {
      // Stored (45, 1000): snapped to the right limit and the bottom edge (kept on the monitor at 1.5).
      {"bar", 45, 1000, {60, 1016, 1860, 64}, {90, 984, 1830, 96}},
      {"bar", 10, 500, {0, 500, 1860, 64}, {0, 750, 1830, 96}},
      {"picker", 0, 0, {680, 220, 560, 640}, {540, 60, 840, 960}},
      {"settings", 0, 0, {600, 120, 720, 840}, {420, 18, 1080, 1044}},
  };
  for (const Case& c : cases) {
    // The position is stored first because the bar mode places the window from it; the picker and
    // settings rows expect a centred window instead.
    ASSERT_TRUE(call("set_bar_position", {{"x", c.stored_x}, {"y", c.stored_y}}).ok());
    const Answer a = call("set_ui_mode", {{"mode", c.mode}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(placed(rect_of(shell_.window(kMainLabel))), large ? c.at_1_5 : c.at_1) << c.mode << " " << c.stored_x;
  }
  // Unlike the bar mode, restore_bar neither snaps nor keeps the window on the monitor: the point
  // is just scaled, so at 1.5 (-500, 3000) becomes (-750, 4500).
  const Answer restored = call("restore_bar", {{"x", -500}, {"y", 3000}});
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(placed(rect_of(shell_.window(kMainLabel))),
            (large ? Placed{-750, 4500, 1830, 96} : Placed{-500, 3000, 1860, 64}));
}

TEST_F(BarWindow, BothWindowsAreFramelessAndTopmostAndTheSplashIsCentred) {
  for (std::string_view label : {kMainLabel, kSplashLabel}) {
    const HWND h = static_cast<WinWindow*>(shell_.window(label))->hwnd();
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    const LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP) << label;
    // WS_CAPTION is made of two style bits, so this fails if even one of them, or the sizing
    // border, is set.
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME)) << label;
    EXPECT_TRUE(ex & WS_EX_TOPMOST) << label;
  }
  // Only the splash keeps out of the taskbar; the bar is hidden, not minimised, to leave it.
  EXPECT_TRUE(GetWindowLongPtrW(static_cast<WinWindow*>(shell_.window(kSplashLabel))->hwnd(), GWL_EXSTYLE) &
              WS_EX_TOOLWINDOW);
  EXPECT_TRUE(IsWindowVisible(static_cast<WinWindow*>(shell_.window(kSplashLabel))->hwnd()));
  EXPECT_FALSE(IsWindowVisible(static_cast<WinWindow*>(shell_.window(kMainLabel))->hwnd()));
  // The splash is 440 by 520 logical pixels. At 1 it stands at (740, 280); at 1.5 it measures 660
  // by 780 and stands at ((1280 - 440) / 2 × 1.5, (720 - 520) / 2 × 1.5) = (630, 150).
  const double s = expected_scale();
  const long w = std::lround(440 * s), h = std::lround(520 * s);
  EXPECT_EQ(placed(rect_of(shell_.window(kSplashLabel))),
            (Placed{std::lround((1920 / s - 440) / 2 * s), std::lround((1080 / s - 520) / 2 * s), w, h}));

  // The answer is the new state, not the old one: the bar starts topmost, so the first call gives
  // false and the second true.
  const Answer off = call("toggle_always_on_top");
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off.value(), false);
  EXPECT_FALSE(GetWindowLongPtrW(static_cast<WinWindow*>(shell_.window(kMainLabel))->hwnd(), GWL_EXSTYLE) &
               WS_EX_TOPMOST);
  const Answer on = call("toggle_always_on_top");
  ASSERT_TRUE(on.ok());
  EXPECT_EQ(on.value(), true);
}

TEST_F(BarWindow, ThePositionFileHoldsExactlyTheShortestFormAndReadsBack) {
  const Result<std::string> dir = files_->config_dir();
  ASSERT_TRUE(dir);
  const std::wstring file = widen(dir.value()) + L"\\bar_pos.txt";
  // The file outlives a fixture, and other tests store positions too; without this the next call
  // could read one of theirs instead of the (0, 0) given for a missing file.
  DeleteFileW(file.c_str());
  const Answer none = call("get_bar_position");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), Json({{"x", 0}, {"y", 0}}));
  // The whole file is compared, so a trailing newline or "30.0" for 30 would fail. The fractions
  // .5 and .25 are exact in binary, which lets the values read back be compared for equality.
  const struct {
    double x, y;
    const char* bytes;
  } cases[] = {{120.5, 30, "120.5 30"}, {-15.25, 7, "-15.25 7"}, {0, 1016, "0 1016"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(call("set_bar_position", {{"x", c.x}, {"y", c.y}}).ok());
    EXPECT_EQ(zb::testing::read_whole(file), std::string(c.bytes));
    const Answer back = call("get_bar_position");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value()["x"].get<double>(), c.x);
    EXPECT_EQ(back.value()["y"].get<double>(), c.y);
  }
  // Written by someone else: words between numbers are skipped, three numbers are none.
  zb::testing::write_whole(file, "x 10 y 20");
  EXPECT_EQ(call("get_bar_position").value(), Json({{"x", 10}, {"y", 20}}));
  zb::testing::write_whole(file, "1 2 3");
  EXPECT_EQ(call("get_bar_position").value(), Json({{"x", 0}, {"y", 0}}));
  DeleteFileW(file.c_str());
}

// --- keystrokes ------------------------------------------------------------------------------

struct Received {
  std::vector<std::pair<UINT, bool>> keys;  // virtual key, Ctrl held
};
// A window procedure takes no argument for the test's own data, so the record is reached through
// this pointer. It points to a local of the running test, and while it is null nothing is
// recorded.
Received* g_received = nullptr;

// Key presses made with Alt down arrive as WM_SYSKEYDOWN, hence both messages. The high bit of
// GetKeyState tells whether Ctrl was down as of the message being handled, not at some later
// moment.
LRESULT CALLBACK receiver(HWND h, UINT m, WPARAM w, LPARAM l) {
  if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && g_received)
    g_received->keys.emplace_back(static_cast<UINT>(w), (GetKeyState(VK_CONTROL) & 0x8000) != 0);
  return DefWindowProcW(h, m, w, l);
}

TEST(SendInputKeys, CtrlTabAndCtrlEscReachTheWindowThatHasTheKeyboard) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = receiver;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZbKeyReceiver";
  RegisterClassW(&wc);
  const HWND h = CreateWindowExW(0, wc.lpszClassName, L"zb key receiver", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  SetForegroundWindow(h);
  SetFocus(h);
  // SendInput delivers to whichever window has the foreground, so nothing is sent until this one
  // has it.
  ASSERT_TRUE(zb::testing::wait_for([&] { return GetForegroundWindow() == h; }));
  Received got;
  g_received = &got;
  const auto keys = make_sendinput_key_sender();
  const struct {
    KeyAction action;
    UINT vk;
  } cases[] = {{KeyAction::TaskView, VK_TAB}, {KeyAction::MinimizeAll, VK_ESCAPE}};
  for (const auto& c : cases) {
    // Emptied for each case, since the checks below take entries 0 and 1 as the first two keys of
    // this action.
    got.keys.clear();
    ASSERT_TRUE(keys->send(c.action));
    const bool arrived = zb::testing::wait_for([&] {
      for (const auto& [vk, ctrl] : got.keys)
        if (vk == c.vk) return true;
      return false;
    });
    ASSERT_TRUE(arrived) << "key " << c.vk << " never arrived";
    // Ctrl first, then the key while Ctrl is held.
    ASSERT_GE(got.keys.size(), 2u);
    EXPECT_EQ(got.keys[0].first, UINT{VK_CONTROL});
    EXPECT_EQ(got.keys[1], (std::pair<UINT, bool>{c.vk, true}));
    // The keystroke may have moved the foreground elsewhere, and the next case needs it here
    // again.
    SetForegroundWindow(h);
  }
  // Cleared before the window is destroyed and the record goes out of scope, so that no late
  // message writes to it.
  g_received = nullptr;
  DestroyWindow(h);
}

}  // namespace
}  // namespace zb

namespace zb {
namespace {

using namespace zb::windows_platform;

// For text known to parse, as value() is taken unchecked; the key name test calls the parser
// itself so that it can report a failure.
hotkey::Accelerator accelerator(const char* text) { return hotkey::parse_accelerator(text).value(); }

// A press travels from the system to the shell's message window, from there through the shell's
// callback to keys.pressed(), and on to the counter. The shell is declared first so that its
// message window still exists when the keys are destroyed.
TEST(HotKeys, BoundCombinationFiresOnItsKeysAndOneHeldElsewhereIsTaken) {
  WinShell shell(app_configuration());
  HotKeys keys(shell.message_window());
  int presses = 0;
  keys.set_on_press([&] { ++presses; });
  shell.set_on_hotkey([&] { keys.pressed(); });
  ASSERT_EQ(keys.bind(accelerator("Ctrl+Alt+Z")), ShortcutState::Bound);
  EXPECT_EQ(keys.bind(accelerator("Ctrl+Alt+Z")), ShortcutState::Bound) << "the same combination again";

  // The keys pressed as a person would: the system, not our window, recognises the combination.
  auto key = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
  };
  // Pressed in order and released in reverse, so no key stays down to disturb the second round or
  // a later test.
  INPUT press[6] = {key(VK_CONTROL, false), key(VK_MENU, false), key('Z', false),
                    key('Z', true),         key(VK_MENU, true),  key(VK_CONTROL, true)};
  ASSERT_EQ(SendInput(6, press, sizeof(INPUT)), 6u);
  EXPECT_TRUE(zb::testing::wait_for([&] { return presses == 1; })) << "no WM_HOTKEY";

  // Another holder of Ctrl+Alt+Y: ours cannot have it, and Ctrl+Alt+Z stays ours.
  const HWND other = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // Hot keys are registered system-wide, so a second window of this same process is enough to hold
  // the combination; the 7 is an identifier that belongs to that window.
  ASSERT_TRUE(RegisterHotKey(other, 7, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'Y'));
  EXPECT_EQ(keys.bind(accelerator("Ctrl+Alt+Y")), ShortcutState::Taken);
  // The same six events again: the count reaching 2 shows that the refused bind left the earlier
  // registration working.
  ASSERT_EQ(SendInput(6, press, sizeof(INPUT)), 6u);
  EXPECT_TRUE(zb::testing::wait_for([&] { return presses == 2; })) << "the old combination was lost";
  UnregisterHotKey(other, 7);
  DestroyWindow(other);
}

TEST(HotKeys, EveryKeyNameHasAVirtualKey) {
  for (const char* text : {"Ctrl+Alt+Z", "Ctrl+Alt+0", "F1", "F24", "Ctrl+Space", "Alt+Shift+PageDown",
                           "Super+Backquote", "Ctrl+BracketRight", "Ctrl+Alt+Escape"}) {
    const Result<hotkey::Accelerator> a = hotkey::parse_accelerator(text);
    ASSERT_TRUE(a) << text;
    EXPECT_TRUE(hot_key_code(a.value())) << text;
  }
  const std::optional<HotKeyCode> f24 = hot_key_code(accelerator("F24"));
  ASSERT_TRUE(f24);
  EXPECT_EQ(f24->vk, UINT{VK_F24});
  const std::optional<HotKeyCode> z = hot_key_code(accelerator("Ctrl+Alt+Shift+Super+Z"));
  ASSERT_TRUE(z);
  // MOD_NOREPEAT is expected though the text does not name it: with it, holding the keys down
  // gives one press and not a stream of them.
  EXPECT_EQ(z->modifiers, UINT(MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT));
  EXPECT_EQ(z->vk, UINT{'Z'});
}

}  // namespace
}  // namespace zb
