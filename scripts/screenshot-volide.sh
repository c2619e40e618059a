#!/usr/bin/env bash
# Makes docs/volide.png by hand (not part of any test): the IDE under Xvfb
# with loop.bas loaded, the kit's library in SSF1 and the compile dialog
# open after Compile and Debug.  Needs xvfb, xauth, imagemagick, xdotool
# and a window manager (openbox) for the window frames.
#   scripts/screenshot-volide.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/${1:-build}/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/kestrel"
cp "$root/examples/loop.bas" "$root/lib/volmar.lib" "$work/kestrel/"
cat > "$work/run.sh" <<SCRIPT
#!/usr/bin/env bash
export VOLMAR_SETTINGS="$work/Volmar.INI"
cd "$work/kestrel"
openbox >/dev/null 2>&1 &
sleep 1
"$bin/volide" loop.bas &
pid=\$!
sleep 3
xdotool mousemove 19 27 click 1; sleep 0.5          # File
xdotool mousemove 83 226 click 1; sleep 1.5         # Open Secondary
xdotool type --delay 20 "$work/kestrel/volmar.lib"; sleep 0.3
xdotool key Return; sleep 1
xdotool mousemove 143 27 click 1; sleep 0.5         # Execute
xdotool key Down Return; sleep 2                    # Compile and Debug
import -window root "$root/docs/volide.png"
kill \$pid
SCRIPT
chmod +x "$work/run.sh"
xvfb-run -a -s '-screen 0 1280x900x24' "$work/run.sh"
echo "wrote $root/docs/volide.png"
