#!/usr/bin/env bash
# Sets the machine up for the tests (scripts/setup.sh test) and runs every test:
#   1. build/       the default preset: warnings as errors; ctest
#   2. build-asan/  the asan preset: AddressSanitizer and UndefinedBehaviorSanitizer, built with
#                   Ninja where the others use make; ctest
#   3. build-windows/ the windows preset: the Windows plug-in DLL and its tests under Wine
#                   (scripts/windows-test.sh), each skipped test with the reason it gave
#   4. the differential: the same settings painted by both builds, compared (ctest -L differential)
#   5. build-fuzz/  the libFuzzer targets (clang): every seed replayed with every check
#                   (scripts/fuzz.sh --replay), then each target fuzzed for a while
#   6. build-tsan/  the thread test under ThreadSanitizer (ctest -L threads)
# Every stage runs even when an earlier one had failing tests; the exit status is non-zero when
# any stage failed. .ci/run runs exactly this.
#
# It prints a line for each step: "default: build ... done (3 min 2 s)", "default: ctest ... 508
# passed, 0 failed (61 s)". The output of each step goes to build/logs/STEP.log (ctest's results
# also to STEP.xml); a failed step shows the log's error lines or its end, a failed test its output
# from the first line that tells the failure, or its end. The last two lines count every test that ran and say which stages failed.
# PVW_VERBOSE=1 shows every step's output as it comes as well; PVW_FUZZ_SECONDS sets how long each
# fuzz target runs (default 60).
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

started=$(pvw_now)
if ! "$pvw_repo/scripts/setup.sh" test; then
    echo "FAILED: setup"
    exit 1
fi
# The presets are read from the repository root.
cd "$pvw_repo" || exit 1
jobs=$(pvw_jobs)
fuzz_seconds=${PVW_FUZZ_SECONDS:-60}
failed=()
# The ctest results of this run's stages, counted at the end; a stage that does not get as far as
# its tests leaves none, rather than an earlier run's.
results=()
for stage in default asan windows differential threads; do
    results+=("$pvw_logs/$stage-ctest.xml")
done
rm -f "${results[@]}"

# build_and_test PRESET [CMAKE_ARGUMENT...]: the configure, build and test presets of that name
# (CMakePresets.json). Each preset names its generator; a folder left by another is configured
# afresh.
build_and_test() {
    local preset=$1
    shift
    if ! pvw_step "$preset: configure" "$preset-configure" pvw_configure --preset "$preset" "$@" ||
        ! pvw_step "$preset: build" "$preset-build" cmake --build --preset "$preset" -j"$jobs"; then
        failed+=("$preset: build")
        return
    fi
    pvw_ctest "$preset: ctest" "$preset-ctest" --preset "$preset" -j"$jobs" ||
        failed+=("$preset: tests")
}

# build/: warnings as errors; the tests and the benchmarks whatever an earlier configure of the
# folder (scripts/render-preview.sh, on a machine without them) chose. build-asan/: the
# sanitizers, without the benchmarks, which mean nothing under them.
build_and_test default -DPVW_BUILD_TESTS=ON -DPVW_BUILD_BENCHMARKS=ON
build_and_test asan -DPVW_BUILD_TESTS=ON

"$pvw_repo/scripts/windows-test.sh" || failed+=("windows")

# Needs both build/ and build-windows/.
pvw_ctest "differential: ctest" differential-ctest --preset differential ||
    failed+=("differential")

if ! pvw_step "fuzz: configure and build" fuzz-build "$pvw_repo/scripts/fuzz.sh" --build; then
    failed+=("fuzz: build")
elif ! pvw_step "fuzz: replay the seeds and the corpus" fuzz-replay \
    "$pvw_repo/scripts/fuzz.sh" --replay; then
    failed+=("fuzz: replay")
else
    pvw_step "fuzz: each target for $fuzz_seconds s" fuzz \
        "$pvw_repo/scripts/fuzz.sh" --seconds "$fuzz_seconds" || failed+=("fuzz")
fi

if pvw_step "threads: configure" threads-configure cmake -S "$pvw_repo" -B "$pvw_repo/build-tsan" \
    -DPVW_TSAN=ON -DPVW_WERROR=ON -DPVW_BUILD_TESTS=OFF -DPVW_BUILD_BENCHMARKS=OFF &&
    pvw_step "threads: build" threads-build cmake --build "$pvw_repo/build-tsan" -j"$jobs"; then
    pvw_ctest "threads: ctest" threads-ctest --test-dir "$pvw_repo/build-tsan" -L threads ||
        failed+=("threads: tests")
else
    failed+=("threads: build")
fi

# The closing lines: every test that ran, in the plain form CI reads, and the stages that failed.
echo "tests: $(pvw_count_results "${results[@]}")"
if ((${#failed[@]} > 0)); then
    echo "FAILED: $(printf '%s; ' "${failed[@]}" | sed 's/; $//') ($(pvw_elapsed "$started"))"
    exit 1
fi
echo "all stages passed ($(pvw_elapsed "$started"))"
