#!/usr/bin/env bash
# Configures and builds one build directory: scripts/build.sh [release|asan|windows]
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"
jobs="${ZB_JOBS:-$(nproc)}"
case "$kind" in
  # The release build is what the end-to-end suites, the benchmarks and the packages use; the
  # C++ tests run in the sanitizer build only, so neither compiles what the other runs.
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZB_BUILD_TESTS=OFF) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DZB_SANITIZE=ON -DZB_BUILD_PROGRAMS=OFF) ;;
  # --- windows: the program cross-built with mingw-w64, and its tests (run under Wine) ------
  windows)
    # The asset packer runs here, so it is built for this machine first, on its own.
    cmake -S . -B build-windows/native-tools -DCMAKE_BUILD_TYPE=Release -DZB_BUILD_APP=OFF -DZB_BUILD_TESTS=OFF >/dev/null
    cmake --build build-windows/native-tools -j "$jobs" --target pack_assets
    dir=build-windows
    flags=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
           -DZB_PACK_ASSETS="$PWD/build-windows/native-tools/pack_assets") ;;
  *) echo "usage: $0 [release|asan|windows]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
