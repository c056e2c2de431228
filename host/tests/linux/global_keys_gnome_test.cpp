// GNOME's custom shortcut entry, written through real GSettings into a keyfile in a temporary
// home, with the person's entries made and read back by the gsettings tool, as GNOME Settings
// and the settings daemon see them.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linux/desktop/global_keys_gnome.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

// This schema has a fixed path, so its keys are named directly; its custom-keybindings key holds
// the array of entry paths.
constexpr const char* kList = "org.gnome.settings-daemon.plugins.media-keys";
// A relocatable schema: it has no path of its own, so each use must append ":" and the entry's
// path.
constexpr const char* kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// Ends in a slash, and every entry adds its id and another slash, since GSettings paths must begin
// and end with one.
constexpr const char* kBase = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// The path contains a space, so the command carries its own single quotes for whoever splits it
// into words.
constexpr const char* kCommand = "'/opt/zb dir/zibrel-toolbar' --toggle";

// The gsettings tool on the same keyfile: what another process of the session reads.
struct Keyfile {
  TempDir home;
  fs::path config() const { return home.path() / ".config"; }
  // Where GLib's keyfile backend looks under XDG_CONFIG_HOME by default, so the tool and the
  // Backend below work on one file.
  fs::path file() const { return config() / "glib-2.0" / "settings" / "keyfile"; }

  // Returns what the tool printed, without trailing newlines. Error output is merged in and the
  // exit status is not looked at, so a failed call shows up as unexpected text in a comparison. If
  // the shell can't be started the result is empty.
  std::string tool(const std::vector<std::string>& args) const {
    std::string cmd = "env GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME='" + config().string() + "' gsettings";
    for (const std::string& a : args) {
      std::string quoted = "'";
      // Inside single quotes a shell takes everything literally except the quote itself, so each
      // one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      cmd += " " + quoted + "'";
    }
    cmd += " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Takes the whole array as GVariant text, for example ['/a/', '/b/'], and replaces what was
  // there.
  void set_list(const std::string& gvariant) const { tool({"set", kList, "custom-keybindings", gvariant}); }
  std::string list() const { return tool({"get", kList, "custom-keybindings"}); }
  void set_entry(const std::string& id, const std::string& key, const std::string& value) const {
    tool({"set", std::string(kEntry) + ":" + kBase + id + "/", key, value});
  }
  std::string entry(const std::string& id, const std::string& key) const {
    return tool({"get", std::string(kEntry) + ":" + kBase + id + "/", key});
  }
  // A person's custom shortcut, as GNOME Settings makes it.
  void person(const std::string& id, const std::string& name, const std::string& command,
              const std::string& binding) const {
    // The values go in bare: for a string key the gsettings tool accepts text without GVariant
    // quotes, and prints it quoted when it is read back.
    set_entry(id, "name", name);
    set_entry(id, "command", command);
    set_entry(id, "binding", binding);
  }
};

// Owns one reference to a keyfile backend inside the test process. Declare it before the shortcut
// that uses it, so that the shortcut is destroyed first, and after the Keyfile whose folder it
// writes to.
struct Backend {
  GSettingsBackend* raw;
  explicit Backend(const Keyfile& k) {
    fs::create_directories(k.file().parent_path());
    // The root path "/" lets the file hold keys of every schema path.
    raw = g_keyfile_settings_backend_new(k.file().c_str(), "/", nullptr);
  }
  ~Backend() { g_object_unref(raw); }
};

hotkey::Accelerator acc(std::uint8_t mods, std::string key) { return hotkey::Accelerator{mods, std::move(key)}; }

// Asked first because GSettings aborts the whole process when a schema is missing. The lookup
// returns a reference, which is released here; afterwards the pointer is only compared with null.
bool schemas_installed() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* s = source ? g_settings_schema_source_lookup(source, kEntry, TRUE) : nullptr;
  if (s) g_settings_schema_unref(s);
  return s != nullptr;
}

TEST(GnomeAccelerator, GnomeText) {
  EXPECT_EQ(gnome_accelerator(acc(hotkey::kCtrl | hotkey::kAlt, "Z")), "<Control><Alt>z");
  // The order of the modifiers is the function's own, whatever order the flags are combined in,
  // and PageUp takes its X keysym name, Prior.
  EXPECT_EQ(gnome_accelerator(acc(hotkey::kSuper | hotkey::kShift, "PageUp")), "<Shift><Super>Prior");
  EXPECT_EQ(gnome_accelerator(acc(hotkey::kCtrl, "F5")), "<Control>F5");
  EXPECT_EQ(gnome_accelerator(acc(hotkey::kCtrl, "NoSuchKey")), std::nullopt);
}

// One starting state and the list expected after it. list_after is compared after both writes,
// list_removed after the removal, each as the exact text the gsettings tool prints.
struct Case {
  const char* name;
  // The list and the person's entries before the program writes.
  std::string list_before;
  std::vector<std::vector<std::string>> people;  // id, name, command, binding
  std::string list_after;
  std::string list_removed;
};

class GnomeEntry : public testing::TestWithParam<Case> {};

TEST_P(GnomeEntry, WrittenUpdatedAndRemovedLeavingThePersonsEntries) {
  if (!schemas_installed()) GTEST_SKIP() << "GNOME's media-keys schemas are not installed";
  const Case& c = GetParam();
  Keyfile k;
  // An empty string leaves the key unset, so the program starts from the schema's default rather
  // than from a stored empty array.
  if (!c.list_before.empty()) k.set_list(c.list_before);
  for (const auto& p : c.people) k.person(p[0], p[1], p[2], p[3]);
  const std::string ours = std::string(kBase) + "zibrel-toolbar/";
  {
    Backend backend(k);
    GnomeCustomShortcut entry(kCommand, backend.raw);

    ASSERT_EQ(entry.write(acc(hotkey::kCtrl | hotkey::kAlt, "Z")), ShortcutState::Bound);
    // GSettings writes asynchronously; without this wait the tool, a separate process, could still
    // read the old file.
    g_settings_sync();
    EXPECT_EQ(k.list(), c.list_after);
    EXPECT_EQ(k.tool({"get", std::string(kEntry) + ":" + ours, "name"}), "'Zibrel Toolbar'");
    // GVariant text switches to double quotes when the string itself contains single quotes, as
    // this command does.
    EXPECT_EQ(k.tool({"get", std::string(kEntry) + ":" + ours, "command"}), "\"'/opt/zb dir/zibrel-toolbar' --toggle\"");
    EXPECT_EQ(k.tool({"get", std::string(kEntry) + ":" + ours, "binding"}), "'<Control><Alt>z'");

    // A change rewrites the one entry and keeps its one place in the list.
    ASSERT_EQ(entry.write(acc(hotkey::kSuper | hotkey::kShift, "K")), ShortcutState::Bound);
    g_settings_sync();
    // Fails if the second write appended our path again or moved it.
    EXPECT_EQ(k.list(), c.list_after);
    EXPECT_EQ(k.tool({"get", std::string(kEntry) + ":" + ours, "binding"}), "'<Shift><Super>k'");

    entry.remove();
    g_settings_sync();
  }
  // Removed: the list is the person's again, in their order, and our entry is empty.
  EXPECT_EQ(k.list(), c.list_removed);
  EXPECT_EQ(k.tool({"get", std::string(kEntry) + ":" + ours, "binding"}), "''");
  for (const auto& p : c.people) {
    // Plain single quotes suffice here because none of the people's values contains one.
    EXPECT_EQ(k.entry(p[0], "name"), "'" + p[1] + "'") << p[0];
    EXPECT_EQ(k.entry(p[0], "command"), "'" + p[2] + "'") << p[0];
    EXPECT_EQ(k.entry(p[0], "binding"), "'" + p[3] + "'") << p[0];
  }
}

// Already quoted as GVariant array elements, so the cases can join them with ", " inside brackets.
const std::string kOurs = std::string("'") + kBase + "zibrel-toolbar/'";
const std::string kC0 = std::string("'") + kBase + "custom0/'";
const std::string kC1 = std::string("'") + kBase + "custom1/'";

// An empty array prints as "@as []" because GVariant must state the type when no element shows it.
// The names become part of the test names, so they hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, GnomeEntry,
    testing::Values(
        Case{"NoCustomShortcutsYet", "", {}, "[" + kOurs + "]", "@as []"},
        Case{"TwoOfThePersonsKeepTheirOrder",
             "[" + kC1 + ", " + kC0 + "]",
             {{"custom0", "Terminal", "gnome-terminal", "<Control><Alt>t"},
              {"custom1", "Notes", "gedit --new-window", "<Super>n"}},
             "[" + kC1 + ", " + kC0 + ", " + kOurs + "]", "[" + kC1 + ", " + kC0 + "]"},
        Case{"OursAlreadyListedBetweenTheirs",
             "[" + kC0 + ", " + kOurs + ", " + kC1 + "]",
             {{"custom0", "Terminal", "gnome-terminal", "<Control><Alt>t"},
              {"custom1", "Files", "nautilus", "<Super>e"}},
             "[" + kC0 + ", " + kOurs + ", " + kC1 + "]", "[" + kC0 + ", " + kC1 + "]"},
        Case{"AnEntryWithoutABindingIsLeftAlone",
             "[" + kC0 + "]",
             {{"custom0", "Half made", "true", ""}},
             "[" + kC0 + ", " + kOurs + "]", "[" + kC0 + "]"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A combination GNOME itself or one of the person's shortcuts uses is refused and nothing is
// written; the one already there stays.
TEST(GnomeEntryConflicts, TakenCombinationsChangeNothing) {
  if (!schemas_installed()) GTEST_SKIP() << "GNOME's media-keys schemas are not installed";
  Keyfile k;
  k.set_list("[" + kC0 + "]");
  // <Primary> is another spelling of <Control>, so comparing texts would miss the clash with
  // "<Control><Alt>t"; the combination has to be compared by meaning.
  k.person("custom0", "Terminal", "gnome-terminal", "<Primary><Alt>t");
  Backend backend(k);
  GnomeCustomShortcut entry(kCommand, backend.raw);
  // Bound first, so that the refusals below have a binding of ours that must survive.
  ASSERT_EQ(entry.write(acc(hotkey::kCtrl | hotkey::kAlt, "Z")), ShortcutState::Bound);
  g_settings_sync();
  // The last two are set nowhere in this keyfile, so they can be found only through the defaults
  // in GNOME's schemas.
  struct Taken {
    const char* why;
    hotkey::Accelerator accelerator;
  } taken[] = {
      {"the person's terminal, written <Primary>", acc(hotkey::kCtrl | hotkey::kAlt, "T")},
      {"GNOME's window switcher default (Alt+Tab)", acc(hotkey::kAlt, "Tab")},
      {"GNOME's lock screen default (Super+L)", acc(hotkey::kSuper, "L")},
  };
  for (const Taken& t : taken) {
    EXPECT_EQ(entry.write(t.accelerator), ShortcutState::Taken) << t.why;
    // Flushes even after a refusal, so a binding written by mistake would reach the file before it
    // is read.
    g_settings_sync();
    EXPECT_EQ(k.tool({"get", std::string(kEntry) + ":" + kBase + "zibrel-toolbar/", "binding"}), "'<Control><Alt>z'")
        << t.why;
  }
  EXPECT_EQ(k.list(), "[" + kC0 + ", " + kOurs + "]");
  // A key with no GNOME name is reported as Invalid, distinct from a combination in use.
  EXPECT_EQ(entry.write(acc(hotkey::kCtrl, "NoSuchKey")), ShortcutState::Invalid);
}

}  // namespace
}  // namespace zb::linux_platform
