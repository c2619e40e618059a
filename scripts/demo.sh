#!/usr/bin/env bash
# Compiles every program in examples/ with kestrelx and shows its report.
set -u
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
kestrelx="$root/$build/bin/kestrelx"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/*.bas "$work"/
cd "$work"
for src in *.bas; do
  echo "==== kestrelx $src"
  "$kestrelx" "$src" -
  echo "(exit status $?)"
done
