# Tests of the Windows build, run under Wine by scripts/test-windows.sh: the core's own tests
# (those that need no crypto library, which the Windows build has none of) and the platform's.
find_package(GTest REQUIRED)
file(GLOB ZB_CORE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/core/*.cpp)
foreach(test_source ${ZB_CORE_TEST_SOURCES})
  file(READ ${test_source} test_text)
  if(test_text MATCHES "#include <openssl/")
    list(REMOVE_ITEM ZB_CORE_TEST_SOURCES ${test_source})
  endif()
endforeach()
add_executable(zibrel_core_tests ${ZB_CORE_TEST_SOURCES})
target_include_directories(zibrel_core_tests PRIVATE ${CMAKE_SOURCE_DIR}/host/tests)
target_link_libraries(zibrel_core_tests PRIVATE zibrel_core zibrel_assets GTest::gtest_main GTest::gmock)
target_compile_definitions(zibrel_core_tests PRIVATE ZB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

file(GLOB ZB_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/windows/*.cpp)
add_executable(zibrel_windows_tests ${ZB_WINDOWS_TEST_SOURCES} host/platform/windows/shell/zibrel-toolbar.rc)
target_include_directories(zibrel_windows_tests PRIVATE ${CMAKE_SOURCE_DIR}/host/tests)
target_link_libraries(zibrel_windows_tests PRIVATE zibrel_windows zibrel_assets GTest::gtest GTest::gmock crypt32)

# The stand-in for PowerShell (Wine's own does nothing): it records the command line it was
# given and plays the icon script's part. Built into a folder of its own that the tests put
# first on PATH.
add_executable(powershell_standin host/tests/windows/standins/powershell_standin.cpp)
set_target_properties(powershell_standin PROPERTIES OUTPUT_NAME powershell RUNTIME_OUTPUT_DIRECTORY
                                                    ${CMAKE_BINARY_DIR}/standins)
target_include_directories(powershell_standin PRIVATE ${CMAKE_SOURCE_DIR}/host/tests)
# The tray and the bar window as the program makes them, for the clicks and the screenshot.
add_executable(zb_tray_probe WIN32 host/tests/windows/probes/tray_probe.cpp host/platform/windows/shell/zibrel-toolbar.rc)
target_link_libraries(zb_tray_probe PRIVATE zibrel_windows zibrel_assets)
target_link_options(zb_tray_probe PRIVATE -mwindows)
