# Integration tests of the Linux services against real parts (files, /proc, a local HTTP server).
file(GLOB ZB_LINUX_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/tests/linux/*.cpp)
if(ZB_LINUX_TEST_SOURCES)
  add_executable(zibrel_linux_tests ${ZB_LINUX_TEST_SOURCES})
  target_include_directories(zibrel_linux_tests PRIVATE ${CMAKE_SOURCE_DIR}/host/tests)
  # The index tests ask the real index themselves whether it has indexed their folder; a bare
  # Wayland compositor in the tests offers none of the optional protocols.
  pkg_check_modules(WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)
  target_link_libraries(zibrel_linux_tests PRIVATE zibrel_linux zibrel_assets GTest::gtest_main GTest::gmock
                                                   PkgConfig::TRACKER_SPARQL PkgConfig::WAYLAND_SERVER)
  # A calculation module that stalls until released: the wait for an answer ends at the limit.
  add_library(zibrel_stalling_calc MODULE ${CMAKE_SOURCE_DIR}/host/tests/linux/modules/stalling_calc_module.cpp)
  target_compile_definitions(zibrel_linux_tests PRIVATE ZB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                       ZB_CALC_MODULE_PATH="$<TARGET_FILE:zibrel_calc>"
                                                       ZB_STALLING_CALC_MODULE_PATH="$<TARGET_FILE:zibrel_stalling_calc>")
  add_dependencies(zibrel_linux_tests zibrel_calc zibrel_stalling_calc)
  gtest_discover_tests(zibrel_linux_tests DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
endif()
