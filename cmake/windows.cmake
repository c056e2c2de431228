# The Windows program, cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake), and its tests,
# run under Wine. The libraries built for Windows at set-up live under ZB_MINGW_PREFIX; the asset
# packer runs on the build machine, so a native one is handed in as ZB_PACK_ASSETS.
if(NOT ZB_PACK_ASSETS)
  message(FATAL_ERROR "ZB_PACK_ASSETS: the path of a native pack_assets (scripts/build.sh windows builds one)")
endif()
set(ZB_MINGW_PREFIX_DIR ${ZB_MINGW_PREFIX})
find_library(ZB_BROTLIDEC brotlidec REQUIRED)
find_library(ZB_BROTLICOMMON brotlicommon REQUIRED)
find_path(ZB_BROTLI_INCLUDE brotli/decode.h REQUIRED)
find_path(ZB_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

file(GLOB_RECURSE ZB_FRONTEND_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*)
set(ZB_ICON ${CMAKE_SOURCE_DIR}/host/icons/icon.ico)
set(ZB_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/assets_data.cpp)
add_custom_command(
  OUTPUT ${ZB_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${ZB_PACK_ASSETS} ${CMAKE_SOURCE_DIR}/src ${ZB_ICON} ${ZB_ASSETS_CPP}
  DEPENDS ${ZB_PACK_ASSETS} ${ZB_FRONTEND_FILES} ${ZB_ICON}
  COMMENT "Packing the front end into the asset table"
  VERBATIM)

# --- Core: the same sources as on Linux ----------------------------------------------------
file(GLOB_RECURSE ZB_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/core/*.cpp)
list(REMOVE_ITEM ZB_CORE_SOURCES ${CMAKE_SOURCE_DIR}/host/core/assets_embedded.cpp)
add_library(zibrel_core STATIC ${ZB_CORE_SOURCES})
target_include_directories(zibrel_core PUBLIC ${CMAKE_SOURCE_DIR}/host/core)
target_include_directories(zibrel_core SYSTEM PUBLIC ${ZB_JSON_INCLUDE} ${ZB_BROTLI_INCLUDE})
target_link_libraries(zibrel_core PUBLIC ${ZB_BROTLIDEC} ${ZB_BROTLICOMMON})
add_library(zibrel_assets STATIC host/core/assets_embedded.cpp ${ZB_ASSETS_CPP})
target_link_libraries(zibrel_assets PUBLIC zibrel_core)

# --- Windows platform layer and the program -----------------------------------------------
file(GLOB_RECURSE ZB_WINDOWS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/platform/windows/*.cpp)
add_library(zibrel_windows STATIC ${ZB_WINDOWS_SOURCES})
target_include_directories(zibrel_windows PUBLIC ${CMAKE_SOURCE_DIR}/host/platform)
target_link_libraries(zibrel_windows PUBLIC zibrel_core winhttp shell32 shlwapi ole32 user32 gdi32 advapi32)

add_executable(zibrel-toolbar WIN32 host/app/main_windows.cpp host/platform/windows/shell/zibrel-toolbar.rc)
set_source_files_properties(host/platform/windows/shell/zibrel-toolbar.rc PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/host/icons)
target_link_libraries(zibrel-toolbar PRIVATE zibrel_windows zibrel_assets)
# A windowed program: no console opens when it starts.
target_link_options(zibrel-toolbar PRIVATE -mwindows)

# The WebView2 SDK's loader, restored at set-up (scripts/windows-deps.sh), goes beside the
# program: it is loaded at run time, so nothing links against an MSVC library.
set(ZB_WEBVIEW2_LOADER ${ZB_MINGW_PREFIX}/webview2/microsoft.web.webview2/1.0.2903.40/build/native/x64/WebView2Loader.dll)
if(EXISTS ${ZB_WEBVIEW2_LOADER})
  add_custom_command(TARGET zibrel-toolbar POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZB_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:zibrel-toolbar>/WebView2Loader.dll
    VERBATIM)
else()
  message(WARNING "No WebView2 SDK at ${ZB_WEBVIEW2_LOADER} (scripts/windows-deps.sh restores it): "
                  "the program will say that its loader is missing")
endif()

if(ZB_BUILD_TESTS)
  include(cmake/windows_tests.cmake)
endif()
