#!/usr/bin/env bash
# Configures and builds one build directory: scripts/build.sh [release|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"
jobs="${ZB_JOBS:-$(nproc)}"
case "$kind" in
  # The release build is what the end-to-end suites, the benchmarks and the packages use; the
  # C++ tests run in the sanitizer build only, so neither compiles what the other runs.
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZB_BUILD_TESTS=OFF) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DZB_SANITIZE=ON -DZB_BUILD_PROGRAMS=OFF) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
