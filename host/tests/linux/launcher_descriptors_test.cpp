// The launcher's descriptor hygiene on kernels without close_range's close-on-exec flag: a
// seccomp filter in a copy of this test program makes the call fail as an old kernel (ENOSYS)
// or one without the flag (EINVAL) would, and the started program lists what it inherited.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "linux/system/launcher_linux.hpp"
#include "services_test_support.hpp"

namespace zb::linux_platform {
namespace {

using testing_support::put;
using testing_support::slurp;
using testing_support::TempDir;
using testing_support::wait_for_file;
namespace fs = std::filesystem;

constexpr const char* kChildVar = "ZB_TEST_LAUNCH_CHILD";  // the errno close_range answers, or "none"
constexpr int kStrayFd = 77;                                // opened without close-on-exec

bool refuse_close_range(int err) {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The copy: a stray descriptor, the filter, one launch; prints what happened and exits before
// any test starts.
[[maybe_unused]] const bool kChild = [] {
  const char* mode = std::getenv(kChildVar);
  if (!mode) return false;
  const int fd = open("/dev/null", O_RDONLY);
  if (fd < 0 || dup2(fd, kStrayFd) != kStrayFd) {
    std::printf("no stray descriptor");
    std::_Exit(0);
  }
  if (std::string(mode) != "none") {
    const int err = std::atoi(mode);
    if (!refuse_close_range(err) || syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != -1 ||
        errno != err) {
      std::printf("filter not in place");
      std::_Exit(0);
    }
  }
  const Status st = make_linux_app_launcher()->launch("calc.exe");
  std::printf("%s", st.ok() ? "ok" : st.error().c_str());
  std::fflush(stdout);
  std::_Exit(0);
}();

TEST(LauncherDescriptors, NoHostDescriptorReachesTheProgramWhateverTheKernelOffers) {
  for (const char* mode : {"none", "38" /* ENOSYS */, "22" /* EINVAL */}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const fs::path marker = dir / "inherited";
    put(dir / "bin" / "gnome-calculator",
        "#!/bin/sh\nfor f in /proc/$$/fd/*; do echo \"${f##*/}\"; done > '" + marker.string() + ".tmp' && mv '" +
            marker.string() + ".tmp' '" + marker.string() + "'\n",
        true);
    const testing_support::ChildResult r = testing_support::run_child(
        {fs::read_symlink("/proc/self/exe").string()},
        {{kChildVar, mode}, {"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}, {"HOME", dir.path().string()}});
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.out, "ok");
    ASSERT_TRUE(wait_for_file(marker)) << "the stand-in never ran";
    std::set<int> inherited;
    std::istringstream in(slurp(marker));
    for (int fd; in >> fd;) inherited.insert(fd);
    EXPECT_TRUE(inherited.count(0) && inherited.count(1) && inherited.count(2)) << "standard streams stay";
    EXPECT_EQ(inherited.count(kStrayFd), 0u) << "the host's descriptor leaked into the program";
  }
}

}  // namespace
}  // namespace zb::linux_platform
