#!/usr/bin/env bash
# Sets the machine up, builds the benchmarks into build/ and runs them in one sitting:
#
# - bench/paint_benchmark: one paint through the loaded plug-in, the cairo peer that draws the same
#   picture, and the two baselines (the frame's fills and the one copy to the host, on memory mapped
#   once and on a canvas mapped afresh each paint), from 100x75 to 4000x3000 with the default
#   settings and the number 0012345, five repetitions in random order, their medians compared in a
#   table; then its other benchmarks (long and unmeasured number texts) once;
# - bench/memory_benchmark: the resident memory after 1 000 and after 100 000 paints, and the peak
#   while painting 4000x3000 against three canvases and 32 MiB;
# - bench/paint_instructions under callgrind: the instructions of one steady paint of each series
#   at each size of the table (three paints to warm up, then five counted one at a time; their
#   median), which do not depend on the machine's load as the times do.
#
# It gathers the figures into docs/benchmarks.json, prints the tables from it (size, ours, cairo,
# ours/cairo, base mapped, base afresh, ours/base, instructions, copies; then the instructions of
# every series and their ratios) and the memory figures, and draws docs/benchmarks.png from it, time
# per paint against canvas pixels (bench/report_benchmarks.py plot docs/benchmarks.json
# docs/benchmarks.png draws it again). The JSON of each program, the callgrind dumps and the tables
# as Markdown are kept in build/benchmarks/.
#
#   scripts/run-benchmarks.sh [--quick] [Google Benchmark flags ...]
#
# --quick: three sizes (300x200, 1200x900, 4000x3000), shorter runs, three repetitions, three
# counted paints, only the peak memory; its figures and plot go to build/benchmarks/quick/ instead.
# Flags that follow go to the table's run (for example --benchmark_repetitions=9). Benchmarks are
# not part of the tests; nothing here asserts a time. The machine's load is printed with the
# figures: on a shared machine, compare ratios from one run rather than times from two, and
# instructions rather than times. Without valgrind the instructions are left out.
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

quick=false
if [[ ${1:-} == --quick ]]; then
    quick=true
    shift
fi

"$pvw_repo/scripts/setup.sh" benchmarks
# The commit measured, "-dirty" with changes not committed; taken before the build.
commit=$(git -C "$pvw_repo" describe --always --dirty 2>/dev/null || echo unknown)
jobs=$(pvw_jobs)
build=$pvw_repo/build
pvw_configure -S "$pvw_repo" -B "$build" -DPVW_BUILD_TESTS=ON -DPVW_BUILD_BENCHMARKS=ON >/dev/null
targets=(pvwpreview paint_benchmark memory_benchmark)
# paint_instructions is built where the configuration found valgrind's client request header,
# which the valgrind package installs with valgrind itself.
count_instructions=false
if command -v valgrind >/dev/null &&
    grep -qx 'PVW_HAVE_CALLGRIND_H:INTERNAL=1' "$build/CMakeCache.txt"; then
    count_instructions=true
    targets+=(paint_instructions)
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# The same pinned fonts as the tests, for the plug-in and the peer alike.
export FONTCONFIG_FILE=$build/tests/fonts/fonts.conf
export LANG=en_US.UTF-8
unset LC_ALL LANGUAGE

out=$build/benchmarks
series='PluginPaint|CairoPeerPaint|BaselineMapped|BaselineAfresh'
if $quick; then
    quick_sizes=(300x200 1200x900 4000x3000)
    table_filter="^($series)/(300/200|1200/900|4000/3000)\$"
    table_flags=(--benchmark_min_time=0.2 --benchmark_repetitions=3)
    memory_filter='^PluginPeakMemory'
    counted=(--paints 3 "${quick_sizes[@]}")
    out=$out/quick
    data=$out/benchmarks.json
    plot=$out/benchmarks.png
else
    table_filter="^($series)/"
    table_flags=(--benchmark_min_time=1 --benchmark_repetitions=5)
    memory_filter='.'
    counted=(--paints 5)
    data=$pvw_repo/docs/benchmarks.json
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

collected=(--memory "$out/memory.json")
$quick || collected+=(--texts "$out/paint-texts.json")
if $count_instructions; then
    pvw_section "instructions of one steady paint (callgrind)"
    rm -rf "$out/callgrind"
    mkdir -p "$out/callgrind"
    started=$SECONDS
    # Each paint counted is a dump of its own, named after its timed benchmark; the names the
    # program prints as it goes are kept beside them. The environment is the least the paints
    # need: the plug-in reads the user's locale from it on every paint, so each variable a shell
    # happens to hold would add to the count (a hundred or more instructions a paint each).
    env -i PATH=/usr/bin:/bin FONTCONFIG_FILE="$FONTCONFIG_FILE" LANG="$LANG" \
        valgrind -q --tool=callgrind --instr-atstart=no \
        --callgrind-out-file="$out/callgrind/callgrind.out" \
        "$build/bin/paint_instructions" "${counted[@]}" >"$out/callgrind/counted.txt"
    echo "counted $(wc -l <"$out/callgrind/counted.txt") series and sizes in" \
        "$((SECONDS - started)) s: $out/callgrind/"
    collected+=(--callgrind "$out/callgrind")
else
    pvw_section "instructions: not counted, valgrind is not installed (Debian's valgrind package)"
fi

pvw_section "table (medians; ratios from this run; load now $(cut -d' ' -f1-3 /proc/loadavg))"
report=("$pvw_repo/bench/report_benchmarks.py")
# Debian's Python, which has the packaged matplotlib (a Python of one's own may not).
/usr/bin/python3 "${report[@]}" collect "$out/paint.json" "${collected[@]}" --commit "$commit" \
    --load-end "$(cut -d' ' -f1-3 /proc/loadavg)" --output "$data"
/usr/bin/python3 "${report[@]}" table "$data"
/usr/bin/python3 "${report[@]}" plot "$data" "$plot"
/usr/bin/python3 "${report[@]}" table --markdown "$data" >"$out/table.md"
echo "the same as Markdown: $out/table.md"
