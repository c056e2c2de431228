# Install layout of a Linux desktop program, and the Debian and RPM packages CPack makes from it.
# The executable's own rule stays beside its target in linux_platform.cmake.
include(GNUInstallDirs)

set(ZB_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(FILES ${ZB_PACKAGING_DIR}/zibrel-toolbar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The theme looks an icon up by its name in the directory of each size, so every file takes
# the program's name; the 2x artwork of the 128 size is the theme's 256 size.
set(ZB_HICOLOR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(pair "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/host/icons/${file} DESTINATION ${ZB_HICOLOR}/${size}/apps
          RENAME zibrel-toolbar.png)
endforeach()
# The logo's source is a plain self-contained SVG (gradients and a path, nothing external), so
# desktops that draw other sizes take it as is.
install(FILES ${CMAKE_SOURCE_DIR}/artwork/logo.svg DESTINATION ${ZB_HICOLOR}/scalable/apps
        RENAME zibrel-toolbar.svg)

# Manual pages and changelogs are installed compressed, as man and Debian expect; -9 is the
# compression Debian asks for, and -n keeps the file's name and time out of the archive so two
# builds give the same bytes.
find_program(ZB_GZIP gzip REQUIRED)
function(zb_gzip_file source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${ZB_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()
set(ZB_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/zibrel-toolbar.1.gz)
zb_gzip_file(${ZB_PACKAGING_DIR}/zibrel-toolbar.1 ${ZB_MAN_PAGE})
install(FILES ${ZB_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Version 1.0.0 has no Debian revision, so the package is a native one: its changelog is
# changelog.gz in Debian's format (changelog.Debian.gz goes with versions that carry a revision).
set(ZB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zibrel-toolbar)
set(ZB_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
zb_gzip_file(${ZB_PACKAGING_DIR}/changelog ${ZB_CHANGELOG})
add_custom_target(zibrel_compressed_docs ALL DEPENDS ${ZB_MAN_PAGE} ${ZB_CHANGELOG})
install(FILES ${ZB_CHANGELOG} ${ZB_PACKAGING_DIR}/copyright DESTINATION ${ZB_DOC_DIR})

# AppStream metadata, where software centres look. The screenshots are the repository's
# docs/bar.png and docs/settings.png, served from one base address; their sizes are read from
# the files so the metadata stays true when they are retaken.
set(ZB_SCREENSHOT_BASE_URL "https://zibrel.com/screenshots"
    CACHE STRING "HTTPS address under which the repository's docs/bar.png and docs/settings.png are served")
if(NOT ZB_SCREENSHOT_BASE_URL MATCHES "^https://[^/]+")
  message(FATAL_ERROR "ZB_SCREENSHOT_BASE_URL must be an https:// address: ${ZB_SCREENSHOT_BASE_URL}")
endif()
string(REGEX REPLACE "/+$" "" ZB_SCREENSHOT_BASE "${ZB_SCREENSHOT_BASE_URL}")
foreach(shot bar settings)
  set(png ${CMAKE_SOURCE_DIR}/docs/${shot}.png)
  # A PNG's width and height are the two big-endian 32-bit numbers after its IHDR tag.
  file(READ ${png} header OFFSET 12 LIMIT 12 HEX)
  if(NOT header MATCHES "^49484452(........)(........)$")
    message(FATAL_ERROR "${png} is not a PNG image")
  endif()
  string(TOUPPER ${shot} SHOT)
  math(EXPR ZB_SCREENSHOT_${SHOT}_WIDTH "0x${CMAKE_MATCH_1}")
  math(EXPR ZB_SCREENSHOT_${SHOT}_HEIGHT "0x${CMAKE_MATCH_2}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
endforeach()
set(ZB_METAINFO ${CMAKE_BINARY_DIR}/packaging/com.zibrel.toolbar.metainfo.xml)
configure_file(${ZB_PACKAGING_DIR}/com.zibrel.toolbar.metainfo.xml.in ${ZB_METAINFO} @ONLY)
install(FILES ${ZB_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- Debian and RPM packages --------------------------------------------------------------
set(CPACK_GENERATOR DEB RPM)
set(CPACK_PACKAGE_NAME zibrel-toolbar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zibrel)
set(CPACK_PACKAGE_HOMEPAGE_URL https://zibrel.com)
set(ZB_PACKAGE_MAINTAINER "Zibrel <support@zibrel.com>"
    CACHE STRING "Maintainer field of the Debian package (name and e-mail address)")
set(CPACK_PACKAGE_CONTACT "${ZB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zibrel Toolbar - barre de recherche et de lancement Zibrel")
# Package managers show the long description as it is written: lines stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A thin, frameless bar that stays above other windows at an edge of the\n"
    "screen: a web search box with built-in sites and custom search engines,\n"
    "launcher buttons and shortcuts with the programs' own icons, processor,\n"
    "memory and weather widgets, a settings panel in 17 languages and a tray\n"
    "icon.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries are read from the executable itself by dpkg-shlibdeps, so the list
# follows what is really linked (WebKitGTK, GTK, the tray library, curl, libpsl, brotli, X11/XTest/XInput,
# gtk-layer-shell and the Wayland client library...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Menus, icon caches and the manual's index are refreshed by the triggers of the packages that
# own them; the package itself needs no maintainer scripts.

# rpmbuild reads the requirements from the executable the same way (one per shared library),
# so they are left to it.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary AND MIT")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_CHANGELOG_FILE ${ZB_PACKAGING_DIR}/rpm-changelog)
# The menu entry and the start-at-login entry name the program where it was installed.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# The program is stripped and no debug package is made, so the build-id links that some
# rpmbuild configurations add would point debuggers at nothing.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
# Directories that the system's own packages (filesystem, hicolor-icon-theme, man-db...) own
# stay theirs; the package owns only its files and its documentation directory.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/doc /usr/share/man /usr/share/man/man1 /usr/share/metainfo
    /usr/share/icons /usr/share/icons/hicolor)
foreach(size 32x32 128x128 256x256 scalable)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
       /usr/share/icons/hicolor/${size} /usr/share/icons/hicolor/${size}/apps)
endforeach()
set(CPACK_RPM_USER_FILELIST "%doc /usr/share/doc/zibrel-toolbar/changelog.gz"
                            "%license /usr/share/doc/zibrel-toolbar/copyright")
include(CPack)
