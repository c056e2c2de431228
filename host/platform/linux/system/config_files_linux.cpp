#include "linux/system/config_files_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "config.hpp"
#include "linux/system/paths_linux.hpp"
#include "services/system_error.hpp"

namespace zb::linux_platform {
namespace {

constexpr const char* kNoHome = "no home directory (XDG_CONFIG_HOME and HOME unset, no passwd entry)";

std::string errno_text(int code) { return services::system_error_text(std::strerror(code), code); }

/// Closes the descriptor on every path out; `release` hands it over for a checked close.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

/// Removes the temporary file unless the rename took it over.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

class LinuxConfigFiles : public ConfigFiles {
 public:
  Result<std::string> config_dir() override {
    const std::string base = xdg_home("XDG_CONFIG_HOME", "/.config");
    if (base.empty()) return make_error(kNoHome);
    return base + "/" + std::string(app_configuration().identity.identifier);
  }

  Result<std::string> data_dir() override {
    const std::string base = xdg_home("XDG_DATA_HOME", "/.local/share");
    if (base.empty()) return make_error(kNoHome);
    return base + "/" + std::string(app_configuration().identity.identifier);
  }

  Status create_dirs(const std::string& dir) override { return make_private_dirs(dir); }

  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and the bar's
  // start-up with it. Only a regular file is read, and never more than the bound, so a link
  // to /dev/zero or a huge file cannot fill the memory.
  std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (n == 0) return out;
      // The file may grow while it is read.
      if (static_cast<std::size_t>(n) > max_bytes - out.size()) return std::nullopt;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

  // The new content goes to a temporary file beside the old one, reaches the disk, and only then
  // takes the old file's name: a full disk or a crash leaves either the old or the new content,
  // never a truncated file.
  Status write_file_atomic(const std::string& path, const std::string& bytes) override {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    int raw = -1;
    std::string temp_path;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
      temp_path = dir + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(next_serial());
      raw = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (raw < 0 && errno != EEXIST) return make_error(errno_text(errno));
    }
    if (raw < 0) return make_error(errno_text(EEXIST));
    TempFile temp(temp_path);
    Fd fd(raw);

    if (!write_all(fd.get(), bytes)) return make_error(errno_text(errno));
    if (::fsync(fd.get()) != 0) return make_error(errno_text(errno));
    if (::close(fd.release()) != 0) return make_error(errno_text(errno));
    if (::rename(temp.path().c_str(), path.c_str()) != 0) return make_error(errno_text(errno));
    temp.keep();

    // Makes the new name durable too; the content is already in place, so a failure here is not
    // the write's failure.
    if (Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); d.get() >= 0) (void)::fsync(d.get());
    return {};
  }

 private:
  static unsigned long next_serial() {
    static std::atomic<unsigned long> serial{0};
    return serial.fetch_add(1);
  }
};

}  // namespace

std::unique_ptr<ConfigFiles> make_linux_config_files() { return std::make_unique<LinuxConfigFiles>(); }

}  // namespace zb::linux_platform
