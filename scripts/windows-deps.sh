#!/usr/bin/env bash
# Builds, with the mingw-w64 toolchain, the two libraries the Windows program and its tests need
# that Debian packages only for Linux: brotli (from Debian's own source package) and GoogleTest
# (from Debian's source tree in /usr/src/googletest). Installs them under $ZB_MINGW_PREFIX
# (default /opt/zibrel-mingw), never into the repository. Idempotent: a prefix holding both is
# left alone.
set -euo pipefail
prefix="${ZB_MINGW_PREFIX:-/opt/zibrel-mingw}"
here="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
sdk_dll="$prefix/webview2/microsoft.web.webview2/1.0.2903.40/build/native/x64/WebView2Loader.dll"
if [ -f "$prefix/lib/libbrotlidec.a" ] && [ -f "$prefix/lib/libgtest.a" ] && [ -e "$prefix/include/nlohmann" ] &&
   { [ -f "$sdk_dll" ] || ! command -v dotnet >/dev/null; }; then
  echo "windows-deps: present in $prefix"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix/include"
# The JSON library is header-only: Debian's headers, seen by the cross compiler alone.
ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"

if [ ! -f "$prefix/lib/libbrotlidec.a" ]; then
  # Debian's source package, fetched by apt from Debian's own source index (a private list
  # folder, so the machine's apt configuration is not changed) and checked against it.
  mkdir -p "$work/apt/parts" "$work/apt/lists/partial"
  cat >"$work/apt/parts/debian-src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt_opts=(-o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::Etc::SourceList=$work/apt/none.list"
            -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work" && apt-get "${apt_opts[@]}" source -qq brotli 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  src="$(find "$work" -maxdepth 1 -type d -name 'brotli-*' | head -1)"
  [ -n "$src" ] || { echo "windows-deps: the brotli source package could not be unpacked" >&2; exit 1; }
  cmake -S "$src" -B "$work/brotli-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBROTLI_DISABLE_TESTS=ON >/dev/null
  cmake --build "$work/brotli-build" -j "${ZB_JOBS:-4}" --target brotlidec-static brotlienc-static brotlicommon-static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include/brotli"
  cp "$src"/c/include/brotli/*.h "$prefix/include/brotli/"
  for l in common dec enc; do cp "$work/brotli-build/libbrotli${l}-static.a" "$prefix/lib/libbrotli${l}.a"; done
fi

if [ ! -f "$prefix/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$work/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$work/gtest-build" -j "${ZB_JOBS:-4}" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null
fi
# The WebView2 SDK, restored by package name with the machine's NuGet client through a project
# of ours that only references it; its loader goes beside the program.
if [ ! -f "$sdk_dll" ]; then
  if command -v dotnet >/dev/null; then
    mkdir -p "$work/sdk"
    cp "$here/packaging/windows/webview2-sdk.csproj" "$work/sdk/"
    DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$work/sdk/webview2-sdk.csproj" \
      --packages "$prefix/webview2" >/dev/null
  else
    echo "windows-deps: no dotnet client, so no WebView2 SDK: the program will say its loader is missing"
  fi
fi
echo "windows-deps: built into $prefix"
