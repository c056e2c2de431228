# Install layout of a Linux desktop program, and the Debian package CPack makes from it.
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

# Manual pages are installed compressed, as man and Debian expect; -n keeps the file's name
# and time out of the archive so two builds give the same bytes.
find_program(ZB_GZIP gzip REQUIRED)
set(ZB_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/zibrel-toolbar.1.gz)
add_custom_command(
  OUTPUT ${ZB_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${ZB_GZIP} -9n -c ${ZB_PACKAGING_DIR}/zibrel-toolbar.1 > ${ZB_MAN_PAGE}
  DEPENDS ${ZB_PACKAGING_DIR}/zibrel-toolbar.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(zibrel_man_page ALL DEPENDS ${ZB_MAN_PAGE})
install(FILES ${ZB_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- Debian package ------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zibrel-toolbar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zibrel)
set(ZB_PACKAGE_MAINTAINER "Zibrel <support@zibrel.com>"
    CACHE STRING "Maintainer field of the Debian package (name and e-mail address)")
set(CPACK_PACKAGE_CONTACT "${ZB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zibrel Toolbar - barre de recherche et de lancement Zibrel")
set(CPACK_PACKAGE_DESCRIPTION
    "A thin, frameless bar that stays above other windows at an edge of the screen: a web\n"
    "search box with built-in sites and custom search engines, launcher buttons and\n"
    "shortcuts with the programs' own icons, processor, memory and weather widgets, a\n"
    "settings panel in 17 languages and a tray icon.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries are read from the executable itself by dpkg-shlibdeps, so the list
# follows what is really linked (WebKitGTK, GTK, the indicator, curl, brotli, X11/XTest...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Menus, icon caches and the manual's index are refreshed by the triggers of the packages that
# own them; the package itself needs no maintainer scripts.
include(CPack)
