#!/bin/sh
# Runs both compile-run fuzz targets and the virtual module's target for
# the given number of seconds each, at low priority, the compile targets
# from the seed corpus and the kept regression inputs.
# Crashing inputs are left in fuzz/findings/; copy them to
# tests/compiler/fuzz_regressions/ once they are fixed.
# The targets change directory at start, so every path given is absolute.
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
mkdir -p "$root/fuzz/findings"
status=0
for profile in full console; do
  work="$build/fuzz-corpus-$profile"
  mkdir -p "$work"
  nice -n 10 "$build/bin/fuzz_compile_$profile" "$work" "$root/fuzz/corpus" "$root/tests/compiler/fuzz_regressions" \
    -dict="$root/fuzz/kestrel.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/findings/$profile-" -print_final_stats=1 || status=1
done
# The virtual module: token images and host byte streams.
work="$build/fuzz-corpus-module"
mkdir -p "$work"
nice -n 10 "$build/bin/fuzz_module" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$root/fuzz/findings/module-" -print_final_stats=1 || status=1
exit $status
