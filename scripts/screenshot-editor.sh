#!/usr/bin/env bash
# The screenshot of the editor in docs/images/editor-live.png: volide on
# examples/funcs.bas with a misspelt call typed into MAIN (marked by the
# background check, its message as a tooltip) and the completion list open
# in FACTORIAL.  The test class EditorScreenshot drives the window and takes the
# picture with ImageMagick's import of the root window; openbox draws the
# frame when it is there.
#   xvfb-run -a -s '-screen 0 1280x800x24' scripts/screenshot-editor.sh [BUILD]
set -euo pipefail
exec "$(dirname "$0")/screenshot-test-class.sh" "${1:-build}" volide_window_tests EditorScreenshot docs/images/editor-live.png
