# The GTK 3 / WebKitGTK 4.1 shell and the Linux services, and the program that wires them.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# XInput2: the tray sees the pointer clicks that precede a host's call; xcb reads the open windows;
# the shape extension lets clicks through the cover held over a shrinking window.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext xtst xi xcb)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
# The desktop's file index, asked for files by name where it runs: its library's declarations
# only, the library itself is opened at the first file search.
pkg_check_modules(TRACKER_SPARQL REQUIRED IMPORTED_TARGET tracker-sparql-3.0)
# Native Wayland: the bar as a layer surface, and the compositor's protocols read before GTK starts.
pkg_check_modules(LAYER_SHELL REQUIRED IMPORTED_TARGET gtk-layer-shell-0 wayland-client)
# The Public Suffix List: only names of public sites are named to the site icons' services.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)

file(GLOB ZB_LINUX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/platform/linux/*/*.cpp)
add_library(zibrel_linux STATIC ${ZB_LINUX_SOURCES})
target_include_directories(zibrel_linux PUBLIC ${CMAKE_SOURCE_DIR}/host/platform)
target_include_directories(zibrel_linux PRIVATE ${TRACKER_SPARQL_INCLUDE_DIRS})
target_link_libraries(zibrel_linux PUBLIC zibrel_core PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::DBUSMENU
                                          PkgConfig::CURL PkgConfig::X11 PkgConfig::GIO PkgConfig::LAYER_SHELL
                                          PkgConfig::OPENSSL PkgConfig::PSL)
# Calculations: libqalculate in a module of its own, opened by the program at the first
# calculation (not linked to it), so the library and its definitions cost nothing until then.
include(GNUInstallDirs)
pkg_check_modules(QALCULATE REQUIRED IMPORTED_TARGET libqalculate)
# A folder below the program's own: a library directly in (or one level below) the system's
# library folder would make the package run ldconfig, which a private module does not need.
set(ZB_CALC_MODULE_RELDIR ${CMAKE_INSTALL_LIBDIR}/zibrel-toolbar/modules)
add_library(zibrel_calc MODULE host/platform/linux/answers/qalculate/calc_module.cpp)
target_include_directories(zibrel_calc PRIVATE ${CMAKE_SOURCE_DIR}/host/platform)
target_link_libraries(zibrel_calc PRIVATE PkgConfig::QALCULATE)
# Beside the executable in the build tree, where the program looks first.
set_target_properties(zibrel_calc PROPERTIES PREFIX "" OUTPUT_NAME zibrel-calc LIBRARY_OUTPUT_DIRECTORY
                                                                                ${CMAKE_BINARY_DIR})
install(TARGETS zibrel_calc LIBRARY DESTINATION ${ZB_CALC_MODULE_RELDIR})
target_compile_definitions(zibrel_linux PRIVATE ZB_CALC_MODULE_RELDIR="${ZB_CALC_MODULE_RELDIR}")
target_link_libraries(zibrel_linux PUBLIC ${CMAKE_DL_LIBS})

if(ZB_DEV_TOOLS)
  target_compile_definitions(zibrel_linux PRIVATE ZB_DEV_TOOLS=1)
endif()

if(ZB_BUILD_PROGRAMS)
  add_executable(zibrel-toolbar host/app/main.cpp)
  # The calculation module is opened from beside the program at run time.
  add_dependencies(zibrel-toolbar zibrel_calc)
  target_link_libraries(zibrel-toolbar PRIVATE zibrel_linux zibrel_assets)
  install(TARGETS zibrel-toolbar RUNTIME DESTINATION bin)

  # The benchmarks' reference program: the same bar page in a bare WebKitGTK view.
  add_executable(zibrel-reference bench/reference/reference_main.cpp)
  target_link_libraries(zibrel-reference PRIVATE zibrel_assets PkgConfig::GTK PkgConfig::WEBKIT)

  # A second X client that holds a key grab, for the end-to-end tests of the global shortcut.
  add_executable(zb-hold-key-grab host/tests/tools/hold_key_grab.cpp)
  target_link_libraries(zb-hold-key-grab PRIVATE PkgConfig::X11)

  # Reads the screen itself for black frames, where a compositing manager paints it.
  add_executable(zb-screen-samples host/tests/tools/screen_samples.cpp)
  target_link_libraries(zb-screen-samples PRIVATE PkgConfig::X11)
endif()
