#!/usr/bin/env bash
# The kit's main job: compile the example programs and run them on the
# virtual module, printing what each program prints.
set -u
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/*.bas "$root"/lib/volmar.lib "$work"/
cd "$work"

run() {  # run NAME COMPILER [input]
  local name=$1 compiler=$2 input=${3:-}
  echo "==== $name.bas"
  if [ "$compiler" = volide ]; then
    "$bin/volide" --compile "$name.bas" > "$name.log"
  else
    "$bin/kestrelx" "$name.bas" - > "$name.log"
  fi
  local status=$?
  if [ "$status" -ge 2 ]; then
    cat "$name.log"
    echo "(compile failed)"
    return
  fi
  grep -E 'Phase|Token Count|Total Bytes' "$name.log" | sed 's/^ */  /'
  echo "---- running $name.tkn on the virtual module"
  if [ -n "$input" ]; then
    printf '%s\n' "$input" | "$bin/volsim" --exec "$name.tkn"
  else
    "$bin/volsim" --exec "$name.tkn" < /dev/null
  fi
  echo
}

run hello kestrelx
run loop kestrelx
run funcs kestrelx
run records kestrelx
run input kestrelx "$(printf '3\n10\n20\n-5')"
# IFFORK is a statement of the full compiler profile, the one the IDE uses.
run tasks volide

# The debugger's way: reset, connect, download and verify over a serial
# line (a pseudo-terminal to the virtual module), then run with the console.
echo "==== funcs.bas through the debugger: volrun --sim funcs.tkn"
"$bin/volrun" --sim funcs.tkn 2> volrun.log
status=$?
echo "---- the debugger's log (standard error)"
sed 's/^/  /' volrun.log
echo "(volrun exit status $status)"

# What a new user tries next.
cat <<NEXT

==== What to try next
  $build/bin/volide examples/loop.bas
      the IDE on an example: in Options tick "Debug on the Virtual Module
      Instead of a Serial Port"; then Execute > Compile and Debug, Debug in
      the compile dialog, and in the debugger window Download Current
      (Ctrl+D) and Step (Ctrl+S)
  (cd examples && ../$build/bin/volide --compile loop.bas && ../$build/bin/volrun --sim loop.tkn)
      compile an example, download it to the virtual module and run it there
      (volrun --help: tracing, a serial port instead)
  make test      build the tests in the same build tree and run them
NEXT
