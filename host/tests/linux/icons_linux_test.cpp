// "app_icon" on Linux: desktop entries and icon themes in a temporary XDG data folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/glib_handles.hpp"
#include "linux/icons_linux.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::EnvOverride;
using testing_support::put;
using testing_support::TempDir;
namespace fs = std::filesystem;

/// A square PNG of one colour, written with GdkPixbuf.
void write_png(const fs::path& path, int size, guint32 rgba) {
  fs::create_directories(path.parent_path());
  const GObjectPtr<GdkPixbuf> pb(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
  gdk_pixbuf_fill(pb.get(), rgba);
  ASSERT_TRUE(gdk_pixbuf_save(pb.get(), path.c_str(), "png", nullptr, nullptr));
}

void write_svg(const fs::path& path, const char* colour) {
  put(path, std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)") +
                R"(<rect width="16" height="16" fill=")" + colour + R"("/></svg>)");
}

struct Decoded {
  int width = 0, height = 0;
  guint32 first_pixel = 0;  // 0xRRGGBBAA
};

/// The data URL's image, decoded the way a page's image element would decode it.
std::optional<Decoded> decode_data_url(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  if (!url.starts_with(prefix)) return std::nullopt;
  const std::string b64 = url.substr(prefix.size());
  std::string bytes(b64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  if (n < 8) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(n));
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;

  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  // Base64 padding decodes to trailing zero bytes after the PNG's end; they are not image data.
  const auto iend = bytes.rfind("IEND");
  if (iend == std::string::npos) return std::nullopt;
  bytes.resize(iend + 8);
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr))
    return std::nullopt;
  GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pb) return std::nullopt;
  Decoded d;
  d.width = gdk_pixbuf_get_width(pb);
  d.height = gdk_pixbuf_get_height(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb);
  d.first_pixel = (guint32(px[0]) << 24) | (guint32(px[1]) << 16) | (guint32(px[2]) << 8) | (channels == 4 ? px[3] : 0xFF);
  return d;
}

constexpr guint32 kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kGrey = 0x808080FF;

class AppIconOnLinux : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path user_data = dir / "user";
  fs::path system_data = dir / "system";
  EnvOverride env{{"HOME", (dir / "home").string()},
                  {"XDG_DATA_HOME", user_data.string()},
                  {"XDG_DATA_DIRS", system_data.string()}};
  std::unique_ptr<IconSource> icons = make_linux_icon_source();

  void SetUp() override {
    put(system_data / "icons/hicolor/index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps,scalable/apps\n\n"
        "[16x16/apps]\nSize=16\nType=Threshold\n\n[48x48/apps]\nSize=48\nType=Threshold\n\n"
        "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  }

  void entry(const fs::path& data, const std::string& file, const std::string& body) {
    put(data / "applications" / file, "[Desktop Entry]\nType=Application\nName=" + file + "\n" + body);
  }

  Answer app_icon(const std::string& name) {
    fakes::FakeShell shell;
    fakes::QueuedTasks tasks;
    AppState state(nullptr);
    Services services;
    services.icons = icons.get();
    Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
    std::optional<Answer> answer;
    dispatcher.dispatch("app_icon", {{"appName", name}}, "main", [&](Answer a) { answer = std::move(a); });
    // The serial worker is another thread in the program; so it is here.
    std::thread worker([&] { tasks.run_all(); });
    worker.join();
    return answer ? std::move(*answer) : make_error("no answer");
  }

  void expect_icon(const std::string& name, guint32 colour) {
    const Answer a = app_icon(name);
    ASSERT_TRUE(a.ok()) << name << ": " << a.error();
    const auto image = decode_data_url(a.value().get<std::string>());
    ASSERT_TRUE(image) << name << ": not a PNG data URL that decodes";
    EXPECT_EQ(image->width, 32) << name;
    EXPECT_EQ(image->height, 32) << name;
    EXPECT_EQ(image->first_pixel, colour) << name << std::hex << " got " << image->first_pixel;
  }
};

TEST_F(AppIconOnLinux, TableProgramFoundByExecGetsTheThemedPngAt32Pixels) {
  entry(system_data, "org.gnome.Calculator.desktop", "Exec=gnome-calculator\nIcon=zb-calculator\n");
  write_png(system_data / "icons/hicolor/48x48/apps/zb-calculator.png", 48, kRed);
  write_png(system_data / "icons/hicolor/16x16/apps/zb-calculator.png", 16, kBlue);
  expect_icon("calc.exe", kRed);
  expect_icon(" Calc.EXE ", kRed);
  EXPECT_EQ(app_icon("notepad.exe").error(), "icône introuvable") << "no editor entry, no themed editor icon";
}

TEST_F(AppIconOnLinux, ScalableSvgByTryExecAndFullPathExec) {
  entry(system_data, "vlc.desktop", "TryExec=/usr/bin/vlc\nExec=/usr/bin/vlc --started-from-file %U\nIcon=zb-vlc\n");
  write_svg(system_data / "icons/hicolor/scalable/apps/zb-vlc.svg", "#00ff00");
  expect_icon("vlc.exe", kGreen);
}

TEST_F(AppIconOnLinux, AnyValidNameByDesktopFileNameOrEnvExecAndAbsoluteIcon) {
  write_png(dir / "art" / "tool.png", 64, kBlue);
  entry(user_data, "zbtool.desktop", "Exec=something-else\nIcon=" + (dir / "art" / "tool.png").string() + "\n");
  entry(system_data, "wrapped.desktop", "Exec=env LANG=C FOO=1 zbwrapped --flag\nIcon=" + (dir / "art/tool.png").string() + "\n");
  expect_icon("zbtool.exe", kBlue);
  expect_icon("zbwrapped", kBlue);
}

TEST_F(AppIconOnLinux, UserEntryHidesTheSystemOneAndHiddenEntriesDoNotCount) {
  entry(system_data, "gedit.desktop", "Exec=gedit\nIcon=zb-sys-editor\n");
  entry(user_data, "gedit.desktop", "Exec=gedit\nIcon=zb-user-editor\n");
  entry(user_data, "kate.desktop", "Exec=gnome-text-editor\nHidden=true\nIcon=zb-sys-editor\n");
  write_png(system_data / "icons/hicolor/48x48/apps/zb-sys-editor.png", 48, kRed);
  write_png(system_data / "icons/hicolor/48x48/apps/zb-user-editor.png", 48, kGreen);
  expect_icon("notepad.exe", kGreen);
  expect_icon("notepad", kGreen);  // a bare name stands for its ".exe"
}

TEST_F(AppIconOnLinux, ThemedFallbackForATableNameWithoutEntry) {
  write_png(system_data / "icons/hicolor/48x48/apps/utilities-system-monitor.png", 48, kGrey);
  expect_icon("taskmgr.exe", kGrey);
}

TEST_F(AppIconOnLinux, PreferredThemeComesBeforeHicolor) {
  put(system_data / "icons/ZbTheme/index.theme",
      "[Icon Theme]\nName=Zb\nInherits=hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
  write_png(system_data / "icons/ZbTheme/32x32/apps/zb-calculator.png", 32, kGreen);
  write_png(system_data / "icons/hicolor/48x48/apps/zb-calculator.png", 48, kRed);
  entry(system_data, "calc.desktop", "Exec=gnome-calculator\nIcon=zb-calculator\n");
  icons = make_linux_icon_source(IconSourceOptions{"ZbTheme", 32});
  expect_icon("calc.exe", kGreen);
}

TEST_F(AppIconOnLinux, NotFoundAnywhere) {
  entry(system_data, "broken.desktop", "Exec=zbbroken\nIcon=zb-no-such-icon\n");
  put(system_data / "icons/hicolor/48x48/apps/zb-garbage.png", "not a png");
  entry(system_data, "garbage.desktop", "Exec=zbgarbage\nIcon=zb-garbage\n");
  for (const char* name : {"zbnowhere.exe", "zbbroken", "zbgarbage.exe", "regedit.exe"}) {
    const Answer a = app_icon(name);
    ASSERT_FALSE(a.ok()) << name;
    EXPECT_EQ(a.error(), "icône introuvable") << name;
  }
  EXPECT_EQ(app_icon("a/b").error(), "application invalide");
}

}  // namespace
}  // namespace zb::linux_platform
