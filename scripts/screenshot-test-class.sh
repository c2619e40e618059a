#!/usr/bin/env bash
# Runs one screenshot test class of a window test program on the X display
# (under Xvfb): the class drives the window and takes the picture with
# ImageMagick's import of the root window into OUTPUT (relative to the
# source tree); openbox draws the frames when it is there.
#   scripts/screenshot-test-class.sh BUILD PROGRAM CLASS OUTPUT
set -euo pipefail
build=$1 program=$2 class=$3 output=$4
root=$(cd "$(dirname "$0")/.." && pwd)
if command -v openbox > /dev/null; then
  openbox > /dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null || true' EXIT
  sleep 1
fi
mkdir -p "$(dirname "$root/$output")"
VOLMAR_LIBDIR="$root/lib/" VOLMAR_SCREENSHOT="$root/$output" QT_QPA_PLATFORM=xcb \
  "$root/$build/bin/$program" "$class"
echo "wrote $output"
