#!/usr/bin/env bash
# The screenshot of a debugging session in docs/debugging.png: volide on
# examples/loop.bas (its variables watched, a break point in its loop),
# Compile and Debug on the virtual module, downloaded, monitored to the
# break point and stepped; the editor marks the current line, the debugger
# window shows log, console and watch.  openbox draws the frames.
#   xvfb-run -s '-screen 0 1280x900x24' scripts/screenshot-debugging.sh [BUILD]
set -euo pipefail
exec "$(dirname "$0")/screenshot-test-class.sh" "${1:-build}" volide_window_tests DebugScreenshot docs/debugging.png
