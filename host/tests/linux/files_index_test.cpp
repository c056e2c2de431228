// Files from the desktop's index against the real one: Tracker 3's file miner on the test's
// session bus, indexing a temporary folder with its settings, database and home in a temporary
// folder of their own. Then a miner that has quit, none at all, and a stand-in index that
// takes the question and never answers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libtracker-sparql/tracker-sparql.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbus_standins.hpp"
#include "gtk_loop_support.hpp"
#include "linux/answers/files_index.hpp"
#include "linux/system/glib_handles.hpp"
#include "linux/system/icons_linux.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::on_worker_beside_gtk_loop;
using testing_support::put;
using testing_support::StandIns;
using testing_support::TempDir;
namespace fs = std::filesystem;

constexpr const char* kMinerName = "org.freedesktop.Tracker3.Miner.Files";

constexpr const char* kExtractorName = "org.freedesktop.Tracker3.Miner.Extract";

bool name_has_owner(const char* name) {
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return pred();
}

// The real file miner, indexing `root` (recursively) and nothing else, with no file monitors
// (so a file removed later stays in the index, as between two crawls), its settings read from a
// key file and its database under `state`. Its temporary folder is moved too: the miner skips
// any folder under the temporary one.
class Miner {
 public:
  Miner(const fs::path& state, const fs::path& root) : state_(state) {
    fs::create_directories(state / "config/glib-2.0/settings");
    fs::create_directories(state / "tmp");
    fs::create_directories(state / "home");
    put(state / "config/glib-2.0/settings/keyfile",
        "[org/freedesktop/tracker/miner/files]\n"
        "index-recursive-directories=['" + root.string() + "']\n"
        "index-single-directories=@as []\n"
        "initial-sleep=0\nenable-monitors=false\nindex-applications=false\nindex-removable-devices=false\n");
    const std::map<std::string, std::string> env = {
        {"HOME", (state / "home").string()},          {"XDG_CONFIG_HOME", (state / "config").string()},
        {"XDG_CACHE_HOME", (state / "cache").string()}, {"XDG_DATA_HOME", (state / "data").string()},
        {"GSETTINGS_BACKEND", "keyfile"},               {"TMPDIR", (state / "tmp").string()}};
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      if (const auto eq = kv.find('='); eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> env_text;
    for (const auto& [k, v] : all) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = "/usr/libexec/tracker-miner-fs-3";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (state / "miner.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Miner() { stop(); }
  Miner(const Miner&) = delete;
  Miner& operator=(const Miner&) = delete;

  /// Owns its name and has indexed at least `files` files and folders under `root`.
  bool indexed(const fs::path& root, int files) {
    if (pid_ <= 0 || !wait_until([] { return name_has_owner(kMinerName); })) return false;
    GError* raw = nullptr;
    const GObjectPtr<TrackerSparqlConnection> c(tracker_sparql_connection_bus_new(kMinerName, nullptr, nullptr, &raw));
    if (raw) g_error_free(raw);
    if (!c) return false;
    const GCharPtr root_uri(g_filename_to_uri(root.c_str(), nullptr, nullptr));
    const std::string query = std::string("SELECT (COUNT(?u) AS ?n) WHERE { GRAPH tracker:FileSystem { ?f a "
                                          "nfo:FileDataObject ; nie:url ?u . FILTER (STRSTARTS(?u, \"") +
                              root_uri.get() + "/\")) } }";
    return wait_until([&] {
      const GObjectPtr<TrackerSparqlCursor> cursor(tracker_sparql_connection_query(c.get(), query.c_str(), nullptr, nullptr));
      return cursor && tracker_sparql_cursor_next(cursor.get(), nullptr, nullptr) &&
             tracker_sparql_cursor_get_integer(cursor.get(), 0) >= files;
    });
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    wait_until([] { return !name_has_owner(kMinerName); });
  }

 private:
  fs::path state_;
  pid_t pid_ = -1;
};

std::set<std::string> names(const std::vector<FoundFile>& files) {
  std::set<std::string> out;
  for (const FoundFile& f : files) out.insert(f.name + (f.directory ? "/" : ""));
  return out;
}

// Long enough for the first answer under the sanitizers: these tests are about what is
// found, not how fast.
FileIndexOptions patient() {
  FileIndexOptions o;
  o.wait = std::chrono::seconds(20);
  return o;
}

// The miner has the bus start its metadata extractor, which has the bus start a miner of the
// test's own environment whenever ours has quit. The file names are the miner's own work, so
// the test holds the extractor's name itself for its whole run and the bus starts neither.
bool hold_extractor_name() {
  // The name goes with the connection: this one is kept for the test program's life.
  static GDBusConnection* const bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", kExtractorName, 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1 || result == 4;  // the owner now, or already
}

class FileIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    ASSERT_TRUE(hold_extractor_name());
    ASSERT_FALSE(name_has_owner(kMinerName)) << "another file index runs on the test's bus";
    root_ = dir_ / "files";
    fs::create_directories(root_);
  }
  TempDir dir_;
  fs::path root_;
};

TEST_F(FileIndexTest, FindsIndexedFilesWhoseNameHoldsEveryWordWithTheirTypesIcon) {
  put(root_ / "Quarterly Report.txt", "x");
  put(root_ / "report-2024.pdf", "x");
  put(root_ / "notes.md", "x");
  put(root_ / "deep/er/Old REPORT.odt", "x");
  fs::create_directories(root_ / "Reports");
  Miner miner(dir_.path() / "miner", root_);
  ASSERT_TRUE(miner.indexed(root_, 7)) << testing_support::slurp(dir_.path() / "miner/miner.log");
  on_worker_beside_gtk_loop([&] {
    const auto index = make_tracker_file_index(patient());
    const auto all = index->find({"report"}, 10);
    EXPECT_EQ(names(all), (std::set<std::string>{"Quarterly Report.txt", "report-2024.pdf", "Old REPORT.odt", "Reports/"}));
    for (const FoundFile& f : all) {
      EXPECT_TRUE(f.path.starts_with(root_.string() + "/")) << f.path;
      EXPECT_EQ(fs::path(f.path).filename().string(), f.name);
    }
    // Every word, in any order and case; each word anywhere in the name.
    EXPECT_EQ(names(index->find({"REPORT", "quarter"}, 10)), std::set<std::string>{"Quarterly Report.txt"});
    EXPECT_EQ(names(index->find({"old", "port", "odt"}, 10)), std::set<std::string>{"Old REPORT.odt"});
    EXPECT_TRUE(index->find({"report", "missing"}, 10).empty());
    EXPECT_EQ(index->find({"report"}, 2).size(), 2u);
    // The type's icon, as for the recent files: the name's type, the folders' own.
    const auto icon_of = [](const char* type) {
      const GObjectPtr<GIcon> icon(g_content_type_get_icon(type));
      return icon_data_url_for_gicon(icon.get(), {}).value_or("");
    };
    for (const FoundFile& f : all) {
      if (f.name == "Reports") {
        EXPECT_EQ(f.icon, icon_of("inode/directory"));
      } else if (f.name == "Quarterly Report.txt") {
        EXPECT_EQ(f.icon, icon_of("text/plain"));
      }
    }
    EXPECT_TRUE(icon_of("text/plain").starts_with("data:image/png;base64,")) << "the theme has a text icon";
  });
}

// The typed words are outside input: SPARQL's quotes, escapes, braces and comments are matched
// as the characters they are and change nothing in the index.
TEST_F(FileIndexTest, MetacharactersInTheWordsMatchLiterallyAndHarmNothing) {
  const std::vector<std::string> files = {"na\"me.txt", "back\\slash.txt", "brace}.txt", "it's.txt", "hash#x.txt",
                                          "plain.txt"};
  for (const std::string& f : files) put(root_ / f, "x");
  Miner miner(dir_.path() / "miner", root_);
  ASSERT_TRUE(miner.indexed(root_, static_cast<int>(files.size()))) << testing_support::slurp(dir_.path() / "miner/miner.log");
  on_worker_beside_gtk_loop([&] {
    const auto index = make_tracker_file_index(patient());
    struct Case {
      std::string word;
      std::set<std::string> want;
    };
    const Case cases[] = {
        {"\"", {"na\"me.txt"}},
        {"\\", {"back\\slash.txt"}},
        {"}", {"brace}.txt"}},
        {"'", {"it's.txt"}},
        {"#", {"hash#x.txt"}},
        {"\\s", {"back\\slash.txt"}},
        {"\") || true || (\"", {}},
        {"x\" ) ) } } #", {}},
        {"\"} } ; DELETE WHERE { ?s ?p ?o } #", {}},
        {"~w0", {}},
        {"%", {}},
        {"*", {}},
        {"?", {}},
        {"[", {}},
        {"[a-z]", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(index->find({c.word}, 10)), c.want) << c.word;
    // Still all there, each found by its whole name.
    for (const std::string& f : files) EXPECT_EQ(names(index->find({f}, 10)), std::set<std::string>{f}) << f;
  });
}

TEST_F(FileIndexTest, AFileGoneSinceItWasIndexedIsLeftOut) {
  put(root_ / "draft one.txt", "x");
  put(root_ / "draft two.txt", "x");
  Miner miner(dir_.path() / "miner", root_);
  ASSERT_TRUE(miner.indexed(root_, 2)) << testing_support::slurp(dir_.path() / "miner/miner.log");
  fs::remove(root_ / "draft two.txt");
  on_worker_beside_gtk_loop([&] {
    const auto index = make_tracker_file_index(patient());
    EXPECT_EQ(names(index->find({"draft"}, 10)), std::set<std::string>{"draft one.txt"});
  });
}

// No index: nothing, no error, and none started for the question; one that quits between two
// searches is asked again once it runs again.
TEST_F(FileIndexTest, WithoutARunningIndexNothingAndNoneStarted) {
  put(root_ / "budget.ods", "x");
  on_worker_beside_gtk_loop([&] {
    const auto index = make_tracker_file_index(patient());
    EXPECT_TRUE(index->find({"budget"}, 10).empty());
    // The miner can be started by the bus (its service file is installed): asking must not.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(name_has_owner(kMinerName)) << "a search started the index";
    {
      Miner miner(dir_.path() / "miner", root_);
      ASSERT_TRUE(miner.indexed(root_, 1));
      EXPECT_EQ(names(index->find({"budget"}, 10)), std::set<std::string>{"budget.ods"});
    }
    EXPECT_TRUE(index->find({"budget"}, 10).empty()) << "the miner has quit";
    Miner again(dir_.path() / "miner", root_);
    ASSERT_TRUE(again.indexed(root_, 1));
    EXPECT_EQ(names(index->find({"budget"}, 10)), std::set<std::string>{"budget.ods"});
  });
}

// An index that takes the question and never answers: the search goes on without it, does not
// ask it again while it hangs, and the index is let go at the end without waiting for it.
TEST_F(FileIndexTest, AHungIndexGivesNothingAndHoldsNothingUp) {
  StandIns hung({"hung-index"});
  ASSERT_EQ(hung.next(), (nlohmann::json{{"ready", true}}));
  FileIndexOptions options;
  options.wait = std::chrono::milliseconds(150);
  auto index = make_tracker_file_index(options);
  EXPECT_TRUE(index->find({"report"}, 4).empty());
  const nlohmann::json asked = hung.next();
  ASSERT_TRUE(asked.is_object()) << "the stand-in was asked";
  EXPECT_EQ(asked["call"], "org.freedesktop.Tracker3.Endpoint.Query");
  EXPECT_TRUE(index->find({"report"}, 4).empty());
  EXPECT_TRUE(hung.next(std::chrono::milliseconds(500)).is_null()) << "not asked again while the first hangs";
  index.reset();  // cancels the question it waits for
}

}  // namespace
}  // namespace zb::linux_platform
