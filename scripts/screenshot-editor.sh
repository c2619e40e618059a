#!/usr/bin/env bash
# The screenshot of the editor in docs/images/editor-live.png: volide on
# examples/funcs.bas with a misspelt call typed into MAIN (marked by the
# background check, its message as a tooltip) and the completion list open
# in FACTORIAL.  The test class EditorScreenshot drives the window and takes the
# picture with ImageMagick's import of the root window; openbox draws the
# frame when it is there.
#   xvfb-run -a -s '-screen 0 1280x800x24' scripts/screenshot-editor.sh [BUILD]
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
if command -v openbox > /dev/null; then
  openbox > /dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null || true' EXIT
  sleep 1
fi
mkdir -p "$root/docs/images"
VOLMAR_LIBDIR="$root/lib/" VOLMAR_SCREENSHOT="$root/docs/images/editor-live.png" QT_QPA_PLATFORM=xcb \
  "$root/$build/bin/volide_window_tests" EditorScreenshot
echo "wrote docs/images/editor-live.png"
