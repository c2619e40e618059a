#!/usr/bin/env bash
# The screenshot of the plot in docs/plotting.png: the debugger window on
# the virtual module running examples/plot.bas with the plot pane shown,
# reset and run again part way, so that the reset's marker shows.  The
# test class PlotScreenshot drives the window and takes the picture with
# ImageMagick's import of the root window; openbox draws the frame when it
# is there.
#   xvfb-run -s '-screen 0 1280x900x24' scripts/screenshot-plotting.sh [BUILD]
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
if command -v openbox > /dev/null; then
  openbox > /dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null || true' EXIT
  sleep 1
fi
VOLMAR_LIBDIR="$root/lib/" VOLMAR_SCREENSHOT="$root/docs/plotting.png" QT_QPA_PLATFORM=xcb \
  "$root/$build/bin/debugger_window_tests" PlotScreenshot
echo "wrote docs/plotting.png"
