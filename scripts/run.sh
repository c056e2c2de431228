#!/usr/bin/env bash
# Installs what is needed, builds, and starts Zibrel Toolbar. Without a display it starts the
# program under a virtual one, waits until the bar is shown, saves screenshots of the bar and
# of the settings panel into artifacts/, and ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
bin="$PWD/build/zibrel-toolbar"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi

mkdir -p artifacts
node scripts/showcase.mjs
