#!/usr/bin/env bash
# Sets the machine up, builds the benchmarks into build/ and runs them in one sitting:
#
# - bench/paint_benchmark: one paint through the loaded plug-in, the cairo peer that draws the same
#   picture, and the two baselines (the frame's fills and the one copy to the host, on memory mapped
#   once and on a canvas mapped afresh each paint), from 100x75 to 4000x3000 with the default
#   settings and the number 0012345, five repetitions in random order, their medians compared in a
#   table; then its other benchmarks (long and unmeasured number texts) once;
# - bench/memory_benchmark: the resident memory after 1 000 and after 100 000 paints, and the peak
#   while painting 4000x3000 against three canvases and 32 MiB.
#
# It prints the table (size, ours, cairo, ours/cairo, base mapped, base afresh, ours/base, copies)
# and the memory figures, and draws docs/benchmarks.png, time per paint against canvas pixels.
# The JSON of each program and the table as Markdown are kept in build/benchmarks/.
#
#   scripts/run-benchmarks.sh [--quick] [Google Benchmark flags ...]
#
# --quick: three sizes (300x200, 1200x900, 4000x3000), shorter runs, three repetitions, only the
# peak memory; its JSON and plot go to build/benchmarks/quick/ instead. Flags that follow go to the
# table's run (for example --benchmark_repetitions=9). Benchmarks are not part of the tests; nothing
# here asserts a time. The machine's load is printed with the figures: on a shared machine, compare
# ratios from one run rather than times from two.
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

quick=false
if [[ ${1:-} == --quick ]]; then
    quick=true
    shift
fi

"$pvw_repo/scripts/setup.sh"
jobs=$(pvw_jobs)
build=$pvw_repo/build
cmake -S "$pvw_repo" -B "$build" -DPVW_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target pvwpreview paint_benchmark memory_benchmark

# The same pinned fonts as the tests, for the plug-in and the peer alike.
export FONTCONFIG_FILE=$build/tests/fonts/fonts.conf
export LANG=en_US.UTF-8
unset LC_ALL LANGUAGE

out=$build/benchmarks
series='PluginPaint|CairoPeerPaint|BaselineMapped|BaselineAfresh'
if $quick; then
    table_filter="^($series)/(300/200|1200/900|4000/3000)\$"
    table_flags=(--benchmark_min_time=0.2 --benchmark_repetitions=3)
    memory_filter='^PluginPeakMemory'
    out=$out/quick
    plot=$out/benchmarks.png
else
    table_filter="^($series)/"
    table_flags=(--benchmark_min_time=1 --benchmark_repetitions=5)
    memory_filter='.'
    plot=$pvw_repo/docs/benchmarks.png
fi

mkdir -p "$out"
pvw_section "paint: plug-in, cairo peer and baselines ($(cut -d' ' -f1-3 /proc/loadavg) load)"
"$build/bin/paint_benchmark" --benchmark_filter="$table_filter" "${table_flags[@]}" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/paint.json" --benchmark_out_format=json "$@"

if ! $quick; then
    pvw_section "paint: long and unmeasured number texts"
    "$build/bin/paint_benchmark" \
        --benchmark_filter='^PluginPaint(LongNumber|UnmeasuredText|MillionDigits)' \
        --benchmark_out="$out/paint-texts.json" --benchmark_out_format=json
fi

pvw_section "memory"
"$build/bin/memory_benchmark" --benchmark_filter="$memory_filter" \
    --benchmark_out="$out/memory.json" --benchmark_out_format=json

pvw_section "table (medians; ratios from this run; load now $(cut -d' ' -f1-3 /proc/loadavg))"
# Debian's Python, which has the packaged matplotlib (a Python of one's own may not).
/usr/bin/python3 "$pvw_repo/bench/report_benchmarks.py" "$out/paint.json" \
    --memory "$out/memory.json" --plot "$plot"
/usr/bin/python3 "$pvw_repo/bench/report_benchmarks.py" "$out/paint.json" \
    --memory "$out/memory.json" --markdown >"$out/table.md"
echo "the same as Markdown: $out/table.md"
