#!/usr/bin/env bash
# The screenshot of a debugging session in docs/debugging.png: volide on
# examples/loop.bas (its variables watched, a break point in its loop),
# Compile and Debug on the virtual module, downloaded, monitored to the
# break point and stepped; the editor marks the current line, the debugger
# window shows log, console and watch.  openbox draws the frames.
#   xvfb-run -s '-screen 0 1280x900x24' scripts/screenshot-debugging.sh [BUILD]
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
if command -v openbox > /dev/null; then
  openbox > /dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null || true' EXIT
  sleep 1
fi
VOLMAR_LIBDIR="$root/lib/" VOLMAR_SCREENSHOT="$root/docs/debugging.png" QT_QPA_PLATFORM=xcb \
  "$root/$build/bin/volide_window_tests" DebugScreenshot
