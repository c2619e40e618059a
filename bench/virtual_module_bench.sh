#!/usr/bin/env bash
# The virtual module at the speed of memory: examples/plot.bas through
# volrun --sim (reset pulse, download, verify, run) against volsim --exec
# (the token machine alone), and a 4 KB download and verify into the
# in-process virtual module.  Each timing is the best of three runs.
#   virtual_module_bench.sh BIN_FOLDER
set -eu
bin=${1:?usage: virtual_module_bench.sh BIN_FOLDER}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/plot.bas" "$work/"
cd "$work"
"$bin/volide" --compile plot.bas > compile.log || { cat compile.log; exit 1; }

now() { date +%s.%N; }
best() {  # best COMMAND...: the smallest wall time of three runs, in seconds
  local b=
  for _ in 1 2 3; do
    local s e t
    s=$(now)
    "$@" > out.txt 2> err.txt < /dev/null || { cat err.txt; exit 1; }
    e=$(now)
    t=$(awk -v a="$s" -v b="$e" 'BEGIN { printf "%.3f", b - a }')
    b=$(awk -v x="$t" -v y="${b:-}" 'BEGIN { print (y == "" || x < y) ? x : y }')
  done
  echo "$b"
}

exec_s=$(best "$bin/volsim" --exec plot.tkn)
bytes=$(wc -c < out.txt)
run_s=$(best "$bin/volrun" --sim plot.tkn)
cmp -s out.txt <("$bin/volsim" --exec plot.tkn < /dev/null) || { echo "volrun --sim printed other bytes than volsim --exec"; exit 1; }

# A 4 KB program of arbitrary bytes, downloaded and verified.
{ echo '#REGIMAGE=3'; od -An -v -tx1 -N4096 /dev/urandom; } > big.tkn
load_s=$(best "$bin/volrun" --sim --no-run big.tkn)

reset=1.0  # the reset pulse volrun gives before it connects
awk -v e="$exec_s" -v r="$run_s" -v l="$load_s" -v n="$bytes" -v p="$reset" 'BEGIN {
  exec_rate = n / e; run_rate = n / (r - p)
  printf "volsim --exec plot.tkn: %d console bytes in %.3f s (%.0f bytes/s)\n", n, e, exec_rate
  printf "volrun --sim plot.tkn: %.3f s with the %.1f s reset pulse (%.0f console bytes/s after it)\n", r, p, run_rate
  printf "volrun --sim --no-run of a 4 KB program: %.3f s with the reset pulse\n", l
  printf "FIGURE|virtual module: volrun --sim plot.bas|%.2f s|at most %.1f s (reset + 1 s)|%s\n", r, p + 1, (r <= p + 1 ? "ok" : "over")
  printf "FIGURE|virtual module: console bytes/s, volrun --sim / volsim --exec|%.0f / %.0f (%.2f)|as the machine allows|ok\n", run_rate, exec_rate, run_rate / exec_rate
  printf "FIGURE|virtual module: 4 KB download and verify|%.2f s|at most %.1f s (reset + 0.5 s)|%s\n", l, p + 0.5, (l <= p + 0.5 ? "ok" : "over")
}'
