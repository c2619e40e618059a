#!/bin/sh
# Runs both compile-run fuzz targets, the virtual module's target, the
# two tool readers' targets, the debugger loader's, the plot's console
# parser's, the language server's and the debug adapter's for the given
# number of seconds each, one after the other at low priority, the compile,
# tool, language server and debug adapter targets from their seeds and the
# kept regression inputs.  Names after the seconds run only those targets
# (full, console, module, wav, image, loader, plot, lsp, dap):
#   scripts/run-fuzz.sh build-fuzz 600 plot
# Crashing inputs are left in fuzz/findings/; copy them to
# tests/compiler/fuzz_regressions/ (or tests/tools/fuzz_regressions/wav and
# image/, tests/debugger/fuzz_regressions/, tests/lsp/fuzz_regressions/,
# tests/dap/fuzz_regressions/) once they are fixed.
# The targets change directory at start, so every path given is absolute.
build=${1:-build-fuzz}
seconds=${2:-60}
[ $# -ge 2 ] && shift 2 || shift $#
only="$*"
want() { [ -z "$only" ] || case " $only " in *" $1 "*) true ;; *) false ;; esac; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
mkdir -p "$root/fuzz/findings"
status=0
for profile in full console; do
  want "$profile" || continue
  work="$build/fuzz-corpus-$profile"
  mkdir -p "$work"
  nice -n 10 "$build/bin/fuzz_compile_$profile" "$work" "$root/fuzz/corpus" "$root/tests/compiler/fuzz_regressions" \
    -dict="$root/fuzz/kestrel.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/findings/$profile-" -print_final_stats=1 || status=1
done
# The virtual module: token images and host byte streams.
if want module; then
  work="$build/fuzz-corpus-module"
  mkdir -p "$work"
  nice -n 10 "$build/bin/fuzz_module" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/findings/module-" -print_final_stats=1 || status=1
fi
# The tool readers: WAV files and firmware update images.
for target in wav image; do
  want "$target" || continue
  work="$build/fuzz-corpus-$target"
  mkdir -p "$work"
  dict=$root/fuzz/wav.dict
  [ "$target" = image ] && dict=$root/fuzz/msu.dict
  nice -n 10 "$build/bin/fuzz_$target" "$work" "$root/tests/tools/fuzz_regressions/$target" \
    -dict="$dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/findings/$target-" -print_final_stats=1 || status=1
done
# The debugger's loader: token and symbol files.
if want loader; then
  work="$build/fuzz-corpus-loader"
  mkdir -p "$work"
  nice -n 10 "$build/bin/fuzz_loader" "$work" "$root/tests/debugger/fuzz_regressions" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$root/fuzz/findings/loader-" -print_final_stats=1 || status=1
fi
# The plot: console lines, console text and CSV tables.
if want plot; then
  work="$build/fuzz-corpus-plot"
  mkdir -p "$work"
  nice -n 10 "$build/bin/fuzz_plot" "$work" -dict="$root/fuzz/plot.dict" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$root/fuzz/findings/plot-" -print_final_stats=1 || status=1
fi
# The language server: its input, from the kept sessions and regression inputs.
if want lsp; then
  work="$build/fuzz-corpus-lsp"
  mkdir -p "$work"
  regressions="$root/tests/lsp/fuzz_regressions"
  [ -d "$regressions" ] || regressions=
  nice -n 10 "$build/bin/fuzz_lsp" "$work" "$root/fuzz/lsp_corpus" $regressions -dict="$root/fuzz/lsp.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$root/fuzz/findings/lsp-" \
    -print_final_stats=1 || status=1
fi
# The debug adapter: its input, from the kept requests and regression inputs.
if want dap; then
  work="$build/fuzz-corpus-dap"
  mkdir -p "$work"
  regressions="$root/tests/dap/fuzz_regressions"
  [ -d "$regressions" ] || regressions=
  nice -n 10 "$build/bin/fuzz_dap" "$work" "$root/fuzz/dap_corpus" $regressions -dict="$root/fuzz/dap.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$root/fuzz/findings/dap-" \
    -print_final_stats=1 || status=1
fi
exit $status
