# Cross-building the Windows program on Debian with its mingw-w64 toolchain (POSIX threads, so
# the standard library's std::thread and std::mutex work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZB_MINGW_TRIPLE}-windres)
# The libraries built for Windows at set-up (brotli, GoogleTest) live under this prefix, never
# in the system's own folders, whose headers and libraries are Linux ones.
if(NOT ZB_MINGW_PREFIX)
  if(DEFINED ENV{ZB_MINGW_PREFIX})
    set(ZB_MINGW_PREFIX $ENV{ZB_MINGW_PREFIX})
  else()
    set(ZB_MINGW_PREFIX /opt/zibrel-mingw)
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${ZB_MINGW_TRIPLE} ${ZB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No runtime DLLs beside the program: the C++ runtime and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
