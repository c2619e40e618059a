#!/usr/bin/env bash
# The screenshot of the debugger window in the past, docs/images/debugger-back.png:
# voldebug on the virtual module with examples/loop.bas (its variables
# watched and a break point in its loop), downloaded, monitored to the
# break point, stepped on through the loop, then stepped back (Step Back)
# a few statements: the watch window and the console as they were there,
# the history indicator in the status bar.  Needs xvfb-run, xdotool and
# ImageMagick's import; openbox draws the window frame when it is there.
#   xvfb-run -s '-screen 0 1280x900x24' scripts/screenshot-history.sh build
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# loop.bas with its results watched and a break point on INCR.
sed -e 's/^GLOBAL WORD SQUARE/WATCH GLOBAL WORD SQUARE/' -e 's/^GLOBAL LONG CUBE/WATCH GLOBAL LONG CUBE/' \
    -e 's/^GLOBAL LONG TOTAL/WATCH GLOBAL LONG TOTAL/' -e 's/^GLOBAL BYTE I/WATCH GLOBAL BYTE I/' \
    -e 's/^    INCR ( I )/BREAK INCR ( I )/' "$root/examples/loop.bas" > "$work/loop.bas"
(cd "$work" && VOLMAR_LIBDIR="$root/lib/" "$bin/volide" --compile loop.bas > compile.log)

if command -v openbox > /dev/null; then
  openbox > /dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi
VOLMAR_LIBDIR="$root/lib/" "$bin/voldebug" --sim "$work/loop.tkn" > "$work/voldebug.log" 2>&1 &
pids+=($!)

window=""
for _ in $(seq 50); do
  window=$(xdotool search --name "Volmar IDE Debug Dialog" 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the debugger window did not show" >&2; exit 1; }
xdotool windowsize "$window" 1240 840 windowmove "$window" 20 30
sleep 2
key() { xdotool windowfocus --sync "$window" key --clearmodifiers "$@"; }
key ctrl+d   # Download Current: download and verify
sleep 6
key ctrl+m    # Monitor Verbose, to the break point on INCR
sleep 12
for _ in $(seq 12); do
  key ctrl+s  # Step, source line by source line
  sleep 1
done
for _ in $(seq 5); do
  key ctrl+shift+s  # Step Back
  sleep 1
done
mkdir -p "$root/docs/images"
import -window root "$root/docs/images/debugger-back.png"
echo "wrote docs/images/debugger-back.png"
