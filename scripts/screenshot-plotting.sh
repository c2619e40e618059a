#!/usr/bin/env bash
# The screenshot of the plot in docs/plotting.png: the debugger window on
# the virtual module running examples/plot.bas with the plot pane shown,
# reset and run again part way, so that the reset's marker shows.  The
# test class PlotScreenshot drives the window and takes the picture with
# ImageMagick's import of the root window; openbox draws the frame when it
# is there.
#   xvfb-run -s '-screen 0 1280x900x24' scripts/screenshot-plotting.sh [BUILD]
set -euo pipefail
exec "$(dirname "$0")/screenshot-test-class.sh" "${1:-build}" debugger_window_tests PlotScreenshot docs/plotting.png
