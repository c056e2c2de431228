// The configuration directory and the position file on a real file system.
#include "linux/system/config_files_linux.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ranking/choices.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "bridge/dispatcher.hpp"
#include "fakes/fake_shell.hpp"
#include "services/system_error.hpp"

namespace zb::linux_platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string errno_text(int code) { return services::system_error_text(std::strerror(code), code); }

/// A fresh directory per test, with HOME and XDG_CONFIG_HOME restored afterwards.
class ConfigFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "zb-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr) << std::strerror(errno);
    root_ = templ;
    save("HOME", home_);
    save("XDG_CONFIG_HOME", xdg_);
  }
  void TearDown() override {
    restore("HOME", home_);
    restore("XDG_CONFIG_HOME", xdg_);
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot)
      ::setenv(name, slot->c_str(), 1);
    else
      ::unsetenv(name);
  }

  fs::path root_;
  std::optional<std::string> home_, xdg_;
  std::unique_ptr<ConfigFiles> files_ = make_linux_config_files();
};

TEST_F(ConfigFilesTest, DirectoryFollowsXdgConfigHomeThenHome) {
  ::setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  Result<std::string> dir = files_->config_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(dir.value(), (root_ / "xdg" / "com.zibrel.toolbar").string());

  // A relative value is not a valid XDG directory and is ignored, like an unset one.
  for (const char* xdg : {"relative/dir", ""}) {
    SCOPED_TRACE(xdg);
    ::setenv("XDG_CONFIG_HOME", xdg, 1);
    dir = files_->config_dir();
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir.value(), (root_ / "home" / ".config" / "com.zibrel.toolbar").string());
  }
  ::unsetenv("XDG_CONFIG_HOME");
  dir = files_->config_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(dir.value(), (root_ / "home" / ".config" / "com.zibrel.toolbar").string());
}

// What the program learns goes to the data folder, not among the settings; the choices survive
// a restart as one file written whole.
TEST_F(ConfigFilesTest, LearntChoicesLiveInTheDataFolder) {
  std::optional<std::string> data;
  save("XDG_DATA_HOME", data);
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  Result<std::string> dir = files_->data_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(dir.value(), (root_ / "data" / "com.zibrel.toolbar").string());
  {
    ranking::ChoiceMemory memory(files_.get());
    ASSERT_TRUE(memory.record("te", "app:vim.desktop", 1'800'000'000));
  }
  const fs::path file = root_ / "data" / "com.zibrel.toolbar" / "choices.json";
  ASSERT_TRUE(fs::is_regular_file(file));
  ranking::ChoiceMemory after_restart(files_.get());
  EXPECT_NEAR(after_restart.for_text("te", 1'800'000'000).weight("app:vim.desktop"), 1.0, 1e-9);
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(file.parent_path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u) << "no temporary file left beside it";
  ::unsetenv("XDG_DATA_HOME");
  dir = files_->data_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(dir.value(), (root_ / "home" / ".local" / "share" / "com.zibrel.toolbar").string());
  restore("XDG_DATA_HOME", data);
}

// The whole path from the command to the disk: directory made with its parents, exact bytes.
TEST_F(ConfigFilesTest, SetBarPositionCreatesTheDirectoryAndWritesTheExactBytes) {
  ::setenv("XDG_CONFIG_HOME", (root_ / "a" / "b" / "c").c_str(), 1);
  fakes::FakeShell shell;
  fakes::QueuedTasks tasks;
  AppState state{nullptr};
  Services services;
  services.files = files_.get();
  Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
  auto call = [&](std::string_view name, const Json& args) {
    std::optional<Answer> answer;
    dispatcher.dispatch(name, args, "main", [&](Answer a) { answer = std::move(a); });
    return answer.value_or(make_error("no answer"));
  };

  const fs::path file = root_ / "a" / "b" / "c" / "com.zibrel.toolbar" / "bar_pos.txt";
  Answer got = call("get_bar_position", Json::object());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value().dump(), R"({"x":0.0,"y":0.0})");
  EXPECT_FALSE(fs::exists(root_ / "a")) << "reading creates nothing";

  const Answer set = call("set_bar_position", {{"x", 120.5}, {"y", 30}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(slurp(file), "120.5 30");
  EXPECT_EQ(fs::file_size(file), 8u);

  ASSERT_TRUE(call("set_bar_position", {{"x", -15.25}, {"y", 7}}).ok());
  EXPECT_EQ(slurp(file), "-15.25 7");
  EXPECT_EQ(entries(file.parent_path()), std::set<std::string>{"bar_pos.txt"}) << "no temporary file left";

  got = call("get_bar_position", Json::object());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value().dump(), R"({"x":-15.25,"y":7.0})");
}

TEST_F(ConfigFilesTest, WriteReplacesTheWholeContent) {
  const fs::path file = root_ / "bar_pos.txt";
  put(file, "123456789.125 987654321.5\n");
  ASSERT_TRUE(files_->write_file_atomic(file.string(), "0 1016").ok());
  EXPECT_EQ(slurp(file), "0 1016");
  EXPECT_EQ(entries(root_), std::set<std::string>{"bar_pos.txt"});
}

// A full disk, as the write sees it: the file size limit makes the temporary file's write fail
// with EFBIG. Root is bound by the limit too, unlike by permission bits. Run in a child process
// so the limit never touches the test runner's own files.
TEST_F(ConfigFilesTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const fs::path file = root_ / "bar_pos.txt";
  put(file, "10 20");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const Status st = make_linux_config_files()->write_file_atomic(file.string(), std::string(64, '7'));
    const std::string report = st.ok() ? std::string("ok") : st.error();
    (void)!::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  EXPECT_EQ(report, errno_text(EFBIG));
  EXPECT_EQ(slurp(file), "10 20");
  EXPECT_EQ(entries(root_), std::set<std::string>{"bar_pos.txt"});
}

// The rename is the last step: when it is refused (here the name is taken by a directory) the
// temporary file is removed and the refusal answered.
TEST_F(ConfigFilesTest, RefusedRenameRemovesTheTemporaryFile) {
  const fs::path taken = root_ / "bar_pos.txt";
  fs::create_directory(taken);
  put(taken / "keep", "kept");
  const Status st = files_->write_file_atomic(taken.string(), "1 2");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), errno_text(EISDIR));
  EXPECT_EQ(entries(root_), std::set<std::string>{"bar_pos.txt"});
  EXPECT_EQ(slurp(taken / "keep"), "kept");
}

TEST_F(ConfigFilesTest, CreateDirsAndWriteAnswerTheSystemErrorText) {
  put(root_ / "plain", "a file");
  const Status dirs = files_->create_dirs((root_ / "plain" / "sub").string());
  ASSERT_FALSE(dirs.ok());
  EXPECT_TRUE(std::regex_match(dirs.error(), std::regex(R"(.+ \(os error [0-9]+\))"))) << dirs.error();

  const Status write = files_->write_file_atomic((root_ / "missing" / "bar_pos.txt").string(), "1 2");
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error(), errno_text(ENOENT));

  ASSERT_TRUE(files_->create_dirs((root_ / "x" / "y").string()).ok());
  ASSERT_TRUE(files_->create_dirs((root_ / "x" / "y").string()).ok()) << "an existing directory is fine";
  EXPECT_TRUE(fs::is_directory(root_ / "x" / "y"));
}

TEST_F(ConfigFilesTest, CreatedFoldersAreTheOwnersAloneAndAnOlderWideOneIsTightened) {
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(files_->create_dirs((root_ / "new" / "com.zibrel.toolbar" / "webview").string()).ok());
  EXPECT_EQ(mode(root_ / "new"), 0700u);
  EXPECT_EQ(mode(root_ / "new" / "com.zibrel.toolbar"), 0700u);
  EXPECT_EQ(mode(root_ / "new" / "com.zibrel.toolbar" / "webview"), 0700u);

  // A folder an earlier version made with the umask's rights, and one above it that is not ours
  // to change.
  fs::create_directories(root_ / "base" / "app");
  fs::permissions(root_ / "base", fs::perms(0755));
  fs::permissions(root_ / "base" / "app", fs::perms(0755));
  ASSERT_TRUE(files_->create_dirs((root_ / "base" / "app").string()).ok());
  EXPECT_EQ(mode(root_ / "base" / "app"), 0700u);
  EXPECT_EQ(mode(root_ / "base"), 0755u) << "a folder above is left as it is";

  // A link the person made to a folder elsewhere keeps that folder's rights.
  fs::create_directories(root_ / "elsewhere");
  fs::permissions(root_ / "elsewhere", fs::perms(0750));
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "base" / "linked");
  ASSERT_TRUE(files_->create_dirs((root_ / "base" / "linked").string()).ok());
  EXPECT_EQ(mode(root_ / "elsewhere"), 0750u);
  ::umask(old_mask);
}

TEST_F(ConfigFilesTest, ReadGivesTheRawBytesOrNothing) {
  const std::string raw("10 \xff\xfe 20\n\0x", 12);
  put(root_ / "raw", raw);
  EXPECT_EQ(files_->read_file((root_ / "raw").string(), 4096), raw);
  EXPECT_EQ(files_->read_file((root_ / "raw").string(), raw.size()), raw) << "exactly the bound";
  EXPECT_EQ(files_->read_file((root_ / "raw").string(), raw.size() - 1), std::nullopt) << "one byte over";
  EXPECT_EQ(files_->read_file((root_ / "absent").string(), 4096), std::nullopt);
  EXPECT_EQ(files_->read_file(root_.string(), 4096), std::nullopt) << "a directory is not a file";
}

// Neither kind of special file is read: a FIFO would wait for a writer for ever, /dev/zero
// never ends. The read runs on a thread so a fault shows as a failure, not a hung test; a
// writer that opens the FIFO afterwards releases a read that waits.
TEST_F(ConfigFilesTest, SpecialFilesAreRefusedAtOnce) {
  const fs::path fifo = root_ / "bar_pos.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const fs::path zero_link = root_ / "zero";
  fs::create_symlink("/dev/zero", zero_link);
  for (const fs::path& special : {fifo, zero_link}) {
    SCOPED_TRACE(special.string());
    auto read = std::async(std::launch::async, [&] { return files_->read_file(special.string(), 4096); });
    const bool settled = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!settled && special == fifo) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(settled) << "the read waited";
    EXPECT_EQ(read.get(), std::nullopt);
  }
}

// The position through the command: a FIFO in the file's place answers the origin at once.
TEST_F(ConfigFilesTest, GetBarPositionWithAFifoAnswersTheOrigin) {
  ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  fs::create_directories(root_ / "com.zibrel.toolbar");
  const fs::path fifo = root_ / "com.zibrel.toolbar" / "bar_pos.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  auto answer = std::async(std::launch::async, [&] {
    fakes::FakeShell shell;
    fakes::QueuedTasks tasks;
    AppState state{nullptr};
    Services services;
    services.files = files_.get();
    Dispatcher dispatcher(all_commands(), shell, state, services, tasks);
    std::optional<Answer> got;
    dispatcher.dispatch("get_bar_position", Json::object(), "main", [&](Answer a) { got = std::move(a); });
    return got.value_or(make_error("no answer"));
  });
  const bool settled = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!settled) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(settled) << "the command waited for a writer";
  const Answer got = answer.get();
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value().dump(), R"({"x":0.0,"y":0.0})");
}

}  // namespace
}  // namespace zb::linux_platform
