#!/usr/bin/env bash
# Download speed: volrun downloads and verifies a 4 KB program into volsim
# paced at 19200 baud.  At that speed a data byte costs the 1 ms wait
# before it plus three characters on the line (byte, echo, reply):
# 1 + 3 * 10 / 19.2 = 2.5625 ms.  The reset and connection are taken out
# by timing a 16-byte program the same way.
set -eu
bin=${1:?usage: download_bench.sh BIN_FOLDER}
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null; rm -rf "$work"' EXIT

tkn() {  # tkn FILE BYTES: a token file of BYTES arbitrary bytes
  { echo '#DLSPEED=1'; echo '#REGIMAGE=3'
    od -An -v -tx1 -N"$2" /dev/urandom; } > "$1"
}
tkn "$work/small.tkn" 16
tkn "$work/big.tkn" 4096

"$bin/volsim" --pace 19200 > "$work/path" 2>/dev/null &
sim=$!
for _ in $(seq 50); do [ -s "$work/path" ] && break; sleep 0.1; done
port=$(head -1 "$work/path")

now() { date +%s.%N; }
run() {  # run FILE: seconds for reset, connect, download and verify
  local start end
  start=$(now)
  "$bin/volrun" --port "$port" --speed 19200 --no-run "$1" 2>"$work/log" || { cat "$work/log"; exit 1; }
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
for round in 1 2; do
  small=$(run "$work/small.tkn")
  big=$(run "$work/big.tkn")
  bytes=$(( (4096 - 16) * 2 ))
  awk -v r="$round" -v n="$bytes" -v big="$big" -v small="$small" 'BEGIN {
    s = big - small
    share = 100 * 2.5625 * n / 1000 / s
    printf "round %d: %d bytes downloaded and verified in %.3f s: %.0f bytes/s, %.1f%% of the line bound (390 bytes/s)\n",
           r, n, s, n / s, share
    if (r == 2)
      printf "FIGURE|download: served volsim at 19200 baud|%.0f bytes/s (%.0f%% of the line bound)|at least 90%% of the line bound|%s\n",
             n / s, share, (share >= 90 ? "ok" : "over") }'
done
