// "app_icon" on Linux: installed application entries and icon themes in a temporary XDG data
// folder, with the entries' programs as stand-ins on a temporary PATH.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"
#include "gtk_loop_support.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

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

// GLib, GIO and GTK read the XDG environment and the installed applications once per process,
// so each lookup runs in a fresh copy of this test program: when one of the variables below is
// set, the copy answers, prints "ok:" or "error:" and the answer, and exits before any test
// starts. The copy is laid out as the program is: GTK's loop on the main thread, the lookup on
// a worker. ZB_TEST_ICON_THEME names the preferred theme; ZB_TEST_AS_HEADROOM, when set, limits
// the copy's address space to what it uses plus that many bytes.
constexpr const char* kAppIconChildVar = "ZB_TEST_APP_ICON_CHILD";  // "app_icon" of this name
constexpr const char* kGiconChildVar = "ZB_TEST_GICON_CHILD";        // a GIcon as g_icon_to_string writes it
constexpr const char* kIconNameChildVar = "ZB_TEST_ICON_NAME_CHILD";  // an icon name or file path

using testing_support::on_worker_beside_gtk_loop;

[[noreturn]] void print_and_exit(const Result<std::string>& url) {
  if (url.ok()) std::printf("ok:%s", url.value().c_str());
  else std::printf("error:%s", url.error().c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

std::size_t address_space_in_use() {
  std::istringstream in(testing_support::slurp("/proc/self/status"));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

[[maybe_unused]] const bool kIconChild = [] {
  const char* name = std::getenv(kAppIconChildVar);
  const char* gicon = std::getenv(kGiconChildVar);
  const char* icon_name = std::getenv(kIconNameChildVar);
  if (!name && !gicon && !icon_name) return false;
  gtk_init_check(nullptr, nullptr);
  if (gicon) {
    const GObjectPtr<GIcon> icon(*gicon ? g_icon_new_for_string(gicon, nullptr) : nullptr);
    Result<std::string> url = make_error("no answer");
    on_worker_beside_gtk_loop([&] { url = icon_data_url_for_gicon(icon.get(), IconSourceOptions{}); });
    print_and_exit(url);
  }
  if (icon_name) {
    Result<std::string> url = make_error("no answer");
    on_worker_beside_gtk_loop([&] { url = icon_data_url_for_name(icon_name, IconSourceOptions{}); });
    print_and_exit(url);
  }
  IconSourceOptions options;
  if (const char* theme = std::getenv("ZB_TEST_ICON_THEME")) options.icon_theme = theme;
  const auto icons = make_linux_icon_source(options);
  if (const char* headroom = std::getenv("ZB_TEST_AS_HEADROOM")) {
    const rlim_t limit = address_space_in_use() + std::stoull(headroom);
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) {
      std::printf("error:no limit");
      std::_Exit(0);
    }
  }
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state(nullptr);
  Services services;
  services.icons = icons.get();
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  std::optional<Answer> answer;
  dispatcher.dispatch("app_icon", {{"appName", name}}, "main", [&](Answer a) { answer = std::move(a); });
  on_worker_beside_gtk_loop([&] { tasks.run_all(); });
  if (!answer) std::printf("error:no answer");
  else if (answer->ok()) std::printf("ok:%s", answer->value().get<std::string>().c_str());
  else std::printf("error:%s", answer->error().c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

class AppIconOnLinux : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path user_data = dir / "user";
  fs::path system_data = dir / "system";
  fs::path bin = dir / "bin";
  fs::path home = dir / "home";
  std::string icon_theme;
  std::optional<std::size_t> address_space_headroom;

  void SetUp() override {
    fs::create_directories(bin);
    put(system_data / "icons/hicolor/index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps,scalable/apps\n\n"
        "[16x16/apps]\nSize=16\nType=Threshold\n\n[48x48/apps]\nSize=48\nType=Threshold\n\n"
        "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  }

  /// An application entry; its program is installed as a stand-in on PATH, as GIO lists only
  /// entries whose program exists.
  void entry(const fs::path& data, const std::string& file, const std::string& body) {
    put(data / "applications" / file, "[Desktop Entry]\nType=Application\nName=" + file + "\n" + body);
    const std::size_t at = body.find("Exec=");
    if (at == std::string::npos) return;
    const std::string program = body.substr(at + 5, body.find_first_of(" \n", at + 5) - at - 5);
    if (program.find('/') == std::string::npos && program != "env") put(bin / program, "#!/bin/sh\n", true);
  }

  Answer app_icon(const std::string& name) { return child({{kAppIconChildVar, name}}); }

  /// What a child of this test program prints for one of the lookups above.
  Answer child(std::map<std::string, std::string> env) {
    env.insert({{"HOME", home.string()},
                {"XDG_DATA_HOME", user_data.string()},
                {"XDG_DATA_DIRS", system_data.string()},
                {"XDG_CONFIG_HOME", (dir / "config").string()},
                {"XDG_CONFIG_DIRS", (dir / "config-dirs").string()},
                {"PATH", bin.string() + ":/usr/bin:/bin"},
                {"NO_AT_BRIDGE", "1"},
                {"ZB_TEST_ICON_THEME", icon_theme}});
    if (address_space_headroom) env["ZB_TEST_AS_HEADROOM"] = std::to_string(*address_space_headroom);
    const testing_support::ChildResult r =
        testing_support::run_child({fs::read_symlink("/proc/self/exe").string()}, env);
    if (r.exit_code != 0) return make_error("child ended with " + std::to_string(r.exit_code));
    if (r.out.starts_with("ok:")) return Json(r.out.substr(3));
    if (r.out.starts_with("error:")) return make_error(r.out.substr(6));
    return make_error("child printed: " + r.out.substr(0, 200));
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
  put(bin / "vlc", "#!/bin/sh\n", true);
  entry(system_data, "vlc.desktop",
        "TryExec=" + (bin / "vlc").string() + "\nExec=" + (bin / "vlc").string() + " --started-from-file %U\nIcon=zb-vlc\n");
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

TEST_F(AppIconOnLinux, AUserEntryOfAnotherNameComesBeforeTheSystemOnes) {
  entry(system_data, "gedit.desktop", "Exec=gedit\nIcon=zb-sys-editor\n");
  entry(user_data, "zz-my-editor.desktop", "Exec=gedit --new-window\nIcon=zb-user-editor\n");
  write_png(system_data / "icons/hicolor/48x48/apps/zb-sys-editor.png", 48, kRed);
  write_png(system_data / "icons/hicolor/48x48/apps/zb-user-editor.png", 48, kGreen);
  expect_icon("notepad.exe", kGreen);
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
  icon_theme = "ZbTheme";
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

/// The CRC of a PNG chunk (type and data), as the format defines it.
std::uint32_t png_crc(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(png_crc(type + data));
}

/// A PNG file whose head declares the size and whose image data is `data_bytes` of zeros.
std::string png_declaring(std::uint32_t width, std::uint32_t height, std::size_t data_bytes) {
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
         png_chunk("IDAT", std::string(data_bytes, '\0')) + png_chunk("IEND", "");
}

void write_image(const fs::path& path, int width, int height, const char* type) {
  fs::create_directories(path.parent_path());
  const GObjectPtr<GdkPixbuf> pb(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pb.get(), kBlue);
  ASSERT_TRUE(gdk_pixbuf_save(pb.get(), path.c_str(), type, nullptr, nullptr)) << type;
}

// Each file is the absolute Icon of its own entry. Without the checks the first three
// decode (the large one into some 100 MB) and answer an image.
TEST_F(AppIconOnLinux, OnlyThemeFormatsOfBoundedSizeAreDecoded) {
  write_image(dir / "art" / "large.png", 5000, 5000, "png");
  write_image(dir / "art" / "picture.bmp", 32, 32, "bmp");
  write_image(dir / "art" / "picture.ico", 32, 32, "ico");
  write_image(dir / "art" / "edge.png", 4096, 16, "png");
  fs::create_symlink("/dev/zero", dir / "art" / "zero.png");
  struct Case {
    const char* program;
    const char* file;
    bool shown;
  };
  const Case cases[] = {
      {"zblarge", "large.png", false},       {"zbbmp", "picture.bmp", false}, {"zbico", "picture.ico", false},
      {"zbzero", "zero.png", false},         {"zbedge", "edge.png", true},
  };
  for (const Case& c : cases)
    entry(system_data, std::string(c.program) + ".desktop",
          std::string("Exec=") + c.program + "\nIcon=" + (dir / "art" / c.file).string() + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Answer a = app_icon(c.program);
    if (c.shown) {
      ASSERT_TRUE(a.ok()) << a.error();
      const auto image = decode_data_url(a.value().get<std::string>());
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, 32) << "the long side fits the icon";
    } else {
      EXPECT_EQ(a.error(), "icône introuvable");
    }
  }
}

// Hostile files under an address-space limit of 1 GiB beyond what the program already uses:
// decoding what they declare, or reading them whole, would need more than that. Each must
// answer "icône introuvable", and the program must live on.
TEST_F(AppIconOnLinux, HugeDeclaredImagesAndHugeFilesUnderAnAddressSpaceLimit) {
  put(dir / "art" / "huge.png", png_declaring(30000, 30000, 3500000));
  put(dir / "art" / "huge.xpm",
      "/* XPM */\nstatic char *huge[] = {\n\"30000 30000 1 1\",\n\"  c #0000FF\",\n\"    \"\n};\n");
  {
    std::FILE* f = std::fopen((dir / "art" / "sparse.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string head = png_declaring(32, 32, 64);
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
    fs::resize_file(dir / "art" / "sparse.png", std::uintmax_t{64} << 30);
    ASSERT_EQ(fs::file_size(dir / "art" / "sparse.png"), std::uintmax_t{64} << 30);
  }
  address_space_headroom = std::size_t{1} << 30;
  int n = 0;
  for (const char* file : {"huge.png", "huge.xpm", "sparse.png"}) {
    SCOPED_TRACE(file);
    const std::string program = "zbhostile" + std::to_string(++n);
    entry(system_data, program + ".desktop", "Exec=" + program + "\nIcon=" + (dir / "art" / file).string() + "\n");
    const Answer a = app_icon(program);
    EXPECT_EQ(a.error(), "icône introuvable");
  }
  // The limit leaves room for an ordinary icon.
  write_png(dir / "art" / "fine.png", 48, kGreen);
  entry(system_data, "zbfine.desktop", "Exec=zbfine\nIcon=" + (dir / "art" / "fine.png").string() + "\n");
  expect_icon("zbfine", kGreen);
}

// The entry points for icons that GIO hands out (for example with search results) and for
// icon names, as GIcons are written down.
TEST_F(AppIconOnLinux, GiconsAndIconNamesRenderToTheSameDataUrl) {
  write_png(system_data / "icons/hicolor/48x48/apps/zb-second.png", 48, kRed);
  write_png(dir / "art" / "file.png", 64, kBlue);
  write_image(dir / "art" / "large.png", 5000, 5000, "png");

  const char* names[] = {"zb-first-missing", "zb-second", nullptr};
  const GObjectPtr<GIcon> themed(g_themed_icon_new_from_names(const_cast<char**>(names), -1));
  const GObjectPtr<GFile> file(g_file_new_for_path((dir / "art" / "file.png").c_str()));
  const GObjectPtr<GIcon> file_icon(g_file_icon_new(file.get()));
  const GObjectPtr<GFile> large(g_file_new_for_path((dir / "art" / "large.png").c_str()));
  const GObjectPtr<GIcon> large_icon(g_file_icon_new(large.get()));
  auto text = [](GIcon* icon) { return std::string(GCharPtr(g_icon_to_string(icon)).get()); };
  struct Case {
    const char* name;
    const char* variable;
    std::string value;
    std::optional<guint32> colour;
  };
  const Case cases[] = {
      {"themed", kGiconChildVar, text(themed.get()), kRed},
      {"file", kGiconChildVar, text(file_icon.get()), kBlue},
      {"too_large", kGiconChildVar, text(large_icon.get()), std::nullopt},
      {"none", kGiconChildVar, "", std::nullopt},
      {"by_name", kIconNameChildVar, "zb-second", kRed},
      {"by_file_name", kIconNameChildVar, "zb-second.png", kRed},
      {"by_path", kIconNameChildVar, (dir / "art" / "file.png").string(), kBlue},
      {"relative_path", kIconNameChildVar, "apps/zb-second", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer url = child({{c.variable, c.value}});
    if (!c.colour) {
      ASSERT_FALSE(url.ok());
      EXPECT_EQ(url.error(), "icône introuvable");
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error();
    const auto image = decode_data_url(url.value().get<std::string>());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->first_pixel, *c.colour);
  }
}

/// A small XPM image of one colour.
std::string xpm_of(const char* colour) {
  std::string xpm = std::string("/* XPM */\nstatic char *icon[] = {\n\"16 16 1 1\",\n\"  c ") + colour + "\",\n";
  for (int row = 0; row < 16; ++row) xpm += "\"" + std::string(16, ' ') + (row < 15 ? "\",\n" : "\"\n");
  return xpm + "};\n";
}

// An XPM file is decoded only from the system's folders: one in the user's icon folders, or
// anywhere in the home, is no icon even where it is the theme's only match.
TEST_F(AppIconOnLinux, XpmIconsOfTheUsersFoldersAreNeverDecoded) {
  put(user_data / "icons/hicolor/48x48/apps/zb-user-theme.xpm", xpm_of("#0000FF"));
  put(home / ".icons/hicolor/48x48/apps/zb-home-theme.xpm", xpm_of("#0000FF"));
  put(home / ".icons/zb-home-loose.xpm", xpm_of("#0000FF"));
  put(home / "art/zb-home-file.xpm", xpm_of("#0000FF"));
  put(system_data / "icons/hicolor/48x48/apps/zb-system-theme.xpm", xpm_of("#0000FF"));
  // A link from the system's folders into the home is the home's file.
  fs::create_directories(system_data / "pixmaps");
  fs::create_symlink(home / "art/zb-home-file.xpm", system_data / "pixmaps/zb-linked.xpm");
  struct Case {
    const char* icon;
    bool shown;
  };
  const Case cases[] = {
      {"zb-user-theme", false},
      {"zb-home-theme", false},
      {"zb-home-loose", false},
      {"zb-linked", false},
      {"zb-system-theme", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    const Answer a = child({{kIconNameChildVar, c.icon}});
    if (c.shown) {
      ASSERT_TRUE(a.ok()) << a.error();
      const auto image = decode_data_url(a.value().get<std::string>());
      ASSERT_TRUE(image);
      EXPECT_EQ(image->first_pixel, kBlue);
    } else {
      EXPECT_EQ(a.error(), "icône introuvable");
    }
  }
  entry(system_data, "zbxpm.desktop", "Exec=zbxpm\nIcon=" + (home / "art/zb-home-file.xpm").string() + "\n");
  EXPECT_EQ(app_icon("zbxpm").error(), "icône introuvable") << "an entry's absolute XPM path in the home";
}

}  // namespace
}  // namespace zb::linux_platform
