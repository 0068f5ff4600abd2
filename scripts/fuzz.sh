#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (clang 14, AddressSanitizer and UBSan) and runs each
# in turn, starting from its seeds in tests/fuzz/seeds/ and the corpus it grew before.
#
#   scripts/fuzz.sh [--seconds N] [--timeout S] [--keep-going] [--jobs J] [TARGET...]
#   scripts/fuzz.sh --replay [--timeout S] [TARGET...]
#   scripts/fuzz.sh --slow
#   scripts/fuzz.sh --build [TARGET...]
#
#   --seconds N    how long each target runs (default 60)
#   --timeout S    an input that takes longer than S seconds is a failure (default 5). An ordinary
#                  paint takes milliseconds under the sanitizers, and one with the longest number
#                  text the paint target makes (16 384 code units) up to about two seconds; an
#                  input past the limit is a paint that does far more work than its text calls for.
#   --keep-going   do not stop at the first failing input: run J fuzzing processes (default 2),
#                  keep every crash and slow input under build-fuzz/findings/TARGET/, and report
#                  them at the end
#   --replay       run each seed and each input of the corpus grown before once, with every check
#                  and the timeout, and stop: the same inputs give the same answer every time
#   --slow         run each input kept in tests/fuzz/slow/TARGET/ once and print its time (up to
#                  60 s each): paints known to be slow, kept for the work that bounds them
#   --build        configure and build the targets, and stop
#   TARGET         settings_list or paint (default both)
#
# Exit status: 0 when no target found anything, 1 otherwise. A failing input is kept as a file
# (crash-*, timeout-*, slow-unit-*) and named in the output; to see what a paint input asks, run
#   PVW_FUZZ_DESCRIBE=1 build-fuzz/tests/fuzz/paint_fuzzer FILE
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

seconds=60
timeout=5
keep_going=0
replay=0
slow=0
build_only=0
slow_limit=60
jobs=2
targets=()
while (($# > 0)); do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        --keep-going) keep_going=1; shift ;;
        --replay) replay=1; shift ;;
        --slow) slow=1; shift ;;
        --build) build_only=1; shift ;;
        --jobs) jobs=$2; shift 2 ;;
        settings_list | paint) targets+=("$1"); shift ;;
        *) echo "fuzz: unknown argument $1" >&2; exit 2 ;;
    esac
done
((${#targets[@]} > 0)) || targets=(settings_list paint)

build=$pvw_repo/build-fuzz
pvw_section "configure and build $build"
CC=clang-14 CXX=clang++-14 cmake -S "$pvw_repo" -B "$build" -DPVW_FUZZ=ON -DPVW_WERROR=ON \
    -DPVW_BUILD_TESTS=OFF -DPVW_BUILD_BENCHMARKS=OFF || exit 1
fuzzers=()
for target in "${targets[@]}"; do fuzzers+=("${target}_fuzzer"); done
cmake --build "$build" -j"$(pvw_jobs)" --target "${fuzzers[@]}" || exit 1
((build_only)) && exit 0

if ((slow)); then
    for target in "${targets[@]}"; do
        for input in "$pvw_repo/tests/fuzz/slow/$target"/*; do
            [[ -f $input ]] || continue
            "$build/tests/fuzz/${target}_fuzzer" -timeout="$slow_limit" "$input" 2>&1 |
                grep -E '^Executed' || echo "$input: more than $slow_limit s, or failed"
        done
    done
    exit 0
fi

# LeakSanitizer reports memory an input leaves unreachable; the sanitizers stop at the first error.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
    fuzzer=$build/tests/fuzz/${target}_fuzzer
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    if ((replay)); then
        pvw_section "$target: replaying the seeds and the corpus, $timeout s an input"
    else
        pvw_section "$target: $seconds s, $timeout s an input"
    fi
    options=(-max_total_time="$seconds" -timeout="$timeout" -report_slow_units="$timeout"
             -artifact_prefix="$findings/" -print_final_stats=1)
    if ((replay)); then
        options=(-runs=0 -timeout="$timeout" -artifact_prefix="$findings/")
    elif ((keep_going)); then
        options+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
    started=$(mktemp)
    "$fuzzer" "${options[@]}" "$corpus" "$pvw_repo/tests/fuzz/seeds/$target"
    status=$?
    kept=$(find "$findings" -type f -newer "$started" -printf '  %p\n')
    rm -f "$started"
    if ((status != 0)) || [[ -n $kept ]]; then
        failed+=("$target")
        echo "fuzz: $target failed (status $status); inputs kept:"
        echo "${kept:-  none}"
    fi
done

if ((${#failed[@]} > 0)); then
    pvw_section "fuzzing found inputs to look at: ${failed[*]}"
    exit 1
fi
pvw_section "fuzzing found nothing"
