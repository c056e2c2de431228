#!/usr/bin/env bash
# Installs what is needed, builds, and starts Zibrel Toolbar. Without a display it starts the
# program under a virtual one, waits until the bar is shown, saves screenshots of the bar at work
# and of the settings panel in both themes into artifacts/, and ends it; with ZB_DOCS=1 it writes
# the README's own screenshots (docs/bar.png, docs/apps-windows.png, docs/settings.png and their
# -light twins) as well.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
bin="$PWD/build/zibrel-toolbar"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi

mkdir -p artifacts
node scripts/showcase.mjs ${ZB_DOCS:+--docs}
