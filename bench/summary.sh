#!/usr/bin/env bash
# The table "make bench" ends with: every figure of the row list below, in
# that order, from the FIGURE lines the benchmarks printed into LOG (a row
# no benchmark printed says so).  Written to standard output and, as
# Markdown, to OUT, so that two runs can be compared.
#   summary.sh LOG OUT
set -u
log=${1:?usage: summary.sh LOG OUT}
out=${2:?usage: summary.sh LOG OUT}
rows=(
  "compile: kestrelx / gpasm, same lines"
  "compile: one-shot kestrelx"
  "check run: 10,000 lines"
  "language server: diagnostics"
  "editor: key latency"
  "editor: check of 5,000 lines"
  "compile report: largest program"
  "plot: work per second of output"
  "token rate: virtual module"
  "download: served volsim at 19200 baud"
  "virtual module: volrun --sim plot.bas"
  "virtual module: console bytes/s, volrun --sim / volsim --exec"
  "virtual module: 4 KB download and verify"
  "virtual module: IDE Execute of plot.bas"
  "debug adapter: next to stopped"
  "debug adapter: setBreakpoints, 50 lines"
  "step back: after 10 million tokens"
  "step back: recording cost"
)
{
  echo "| figure | measured | goal | |"
  echo "|---|---|---|---|"
  for row in "${rows[@]}"; do
    line=$(grep -aF "FIGURE|$row|" "$log" | tail -1)
    if [ -z "$line" ]; then
      echo "| $row | not measured | | missing |"
    else
      IFS='|' read -r _ name figure goal verdict <<< "$line"
      echo "| $name | $figure | $goal | $verdict |"
    fi
  done
  # Rows a benchmark printed that the list does not know.
  grep -aF 'FIGURE|' "$log" | cut -d'|' -f2 | sort -u | while IFS= read -r name; do
    printf '%s\n' "${rows[@]}" | grep -qxF "$name" || echo "| $name (not in the row list) | | | |"
  done
} > "$out"
echo
echo "make bench: every figure against its goal (also in $out)"
cat "$out"
