#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need. Idempotent and
# non-interactive; run as root (or through sudo). Debian 12.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # the tray icon's menu on the session bus
  libdbusmenu-glib-dev
  # the Public Suffix List's library and the list itself (which names are public sites)
  libpsl-dev publicsuffix
  libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev libssl-dev libxtst-dev libx11-dev libxi-dev
  libgtest-dev libgmock-dev
  # calculations and unit conversions in the search box (opened as a module at the first one)
  libqalculate-dev
  # files by name from the desktop's file index (Tracker 3's SPARQL library)
  libtracker-sparql-3.0-dev
  # native Wayland: the bar as a layer surface, and the compositor's globals read before GTK starts
  libgtk-layer-shell-dev libwayland-dev
  # running under a virtual display, and observing windows in the tests
  xvfb xauth openbox xdotool x11-utils x11-apps x11-xserver-utils xcompmgr hsetroot trayer dbus-x11 at-spi2-core
  wmctrl  # maximises the stand-in window of the docking tests
  # the accessibility tree read as a screen reader reads it
  python3-pyatspi
  # GNOME's keybinding schemas, where the global shortcut is registered as a custom shortcut
  gnome-settings-daemon-common
  # the clipboard read back after a calculation is copied; real client windows for the tests
  xclip xterm
  # the desktop's file miner, indexing a temporary folder for the file search's tests
  tracker tracker-miner-fs
  webkit2gtk-driver imagemagick
  # the web process sandbox (WebKitGTK starts the web process through bubblewrap)
  bubblewrap
  # a window manager request from outside in the tests (keep-above removed by another program)
  wmctrl
  # fonts: Latin, CJK, Arabic, Devanagari and colour emoji
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  # test tooling: local servers, certificates, page tests, packaging checks
  python3 openssl desktop-file-utils dpkg-dev file
  # the stand-in status notifier watcher of the tray tests
  python3-gi
  # a headless Wayland compositor with layer-shell, its screenshots and background, and a
  # GTK stand-in window for the native Wayland suite
  sway swaybg grim gir1.2-gtk-3.0
  # Debian's package checker and AppStream's validator, run by the package test
  lintian appstream
  # rpmbuild, with which CPack makes the RPM package, and rpm, which reads it back
  rpm
)

# The desktops' own window managers the bar is checked under: GNOME's (on X11, and as a Wayland
# compositor with XWayland for its X clients), Xfce's and KDE's. They are installed as a desktop
# installs them, with what they recommend (about 1 GB), since that is how they were checked.
with_recommends=(mutter xwayland xfwm4 kwin-x11)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere with its own npm; Debian's packages only when it is absent.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then missing+=(nodejs npm); fi
missing_full=()
for p in "${with_recommends[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_full+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_full[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; fi
  if [ ${#missing_full[@]} -gt 0 ]; then $SUDO apt-get install -y -qq "${missing_full[@]}"; fi
fi
# --- windows: the cross-built Windows program and its tests under Wine ---------------------
# Debian's mingw-w64 toolchain (POSIX threads), Wine to run the tests, Xephyr and trayer for
# their displays and tray; GoogleTest's source tree; then brotli and GoogleTest built with the
# toolchain (scripts/windows-deps.sh, from Debian's source package and source tree).
# ZB_WINDOWS=0 leaves all of it out.
if [ "${ZB_WINDOWS:-1}" = 1 ]; then
  windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 xserver-xephyr trayer googletest nlohmann-json3-dev dpkg-dev)
  windows_missing=()
  for p in "${windows_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || windows_missing+=("$p")
  done
  if [ ${#windows_missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${windows_missing[@]}"
  fi
  $SUDO bash "$(dirname "$0")/windows-deps.sh"
fi
# --- end windows ---------------------------------------------------------------------------
echo "setup: all packages present"
