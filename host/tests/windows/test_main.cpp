// The platform tests run as the program does: scaled per monitor, on one UI thread.
#include <gtest/gtest.h>

#include "windows/shell/win_shell.hpp"

int main(int argc, char** argv) {
  zb::windows_platform::use_per_monitor_scale();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
