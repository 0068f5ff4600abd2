#!/usr/bin/env bash
# Sets the machine up and runs every test:
#   1. build/       the default preset: warnings as errors; ctest
#   2. build-asan/  the asan preset: AddressSanitizer and UndefinedBehaviorSanitizer, built with
#                   Ninja where the others use make; ctest
#   3. build-windows/ the windows preset: the Windows plug-in DLL and its tests under Wine
#                   (scripts/windows-test.sh)
#   4. the differential: the same settings painted by both builds, compared (ctest -L differential)
#   5. build-fuzz/  the libFuzzer targets (clang): every seed replayed with every check
#                   (scripts/fuzz.sh --replay), then each target fuzzed for a while
#   6. build-tsan/  the thread test under ThreadSanitizer (ctest -L threads)
# Every stage runs even when an earlier one had failing tests; the exit status is non-zero when
# any stage failed. .ci/run runs exactly this.
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

"$pvw_repo/scripts/setup.sh" || exit 1
# The presets are read from the repository root.
cd "$pvw_repo" || exit 1
jobs=$(pvw_jobs)
export CTEST_OUTPUT_ON_FAILURE=1
failed=()

# configure-build-test PRESET: the configure, build and test presets of that name
# (CMakePresets.json). Each preset names its generator; a folder left by another is configured
# afresh.
build_and_test() {
    local preset=$1
    pvw_section "configure and build the $preset preset"
    if ! pvw_configure --preset "$preset" || ! cmake --build --preset "$preset" -j"$jobs"; then
        failed+=("$preset: build")
        return
    fi
    pvw_section "ctest, $preset preset"
    ctest --preset "$preset" -j"$jobs" || failed+=("$preset: tests")
}

# build/: warnings as errors. build-asan/: the sanitizers, without the benchmarks, which mean
# nothing under them.
build_and_test default
build_and_test asan

pvw_section "Windows build and its tests under Wine"
"$pvw_repo/scripts/windows-test.sh" || failed+=("windows")

# Needs both build/ and build-windows/.
pvw_section "differential: the Linux build against the Windows build under Wine"
ctest --preset differential || failed+=("differential")

pvw_section "fuzzing: the seeds replayed, then each target fuzzed for ${PVW_FUZZ_SECONDS:-60} s"
if "$pvw_repo/scripts/fuzz.sh" --replay; then
    "$pvw_repo/scripts/fuzz.sh" --seconds "${PVW_FUZZ_SECONDS:-60}" || failed+=("fuzz")
else
    failed+=("fuzz: replay")
fi

pvw_section "the thread test under ThreadSanitizer"
if cmake -S "$pvw_repo" -B "$pvw_repo/build-tsan" -DPVW_TSAN=ON -DPVW_WERROR=ON -DPVW_BUILD_TESTS=OFF \
    -DPVW_BUILD_BENCHMARKS=OFF && cmake --build "$pvw_repo/build-tsan" -j"$jobs"; then
    ctest --test-dir "$pvw_repo/build-tsan" -L threads || failed+=("threads: tests")
else
    failed+=("threads: build")
fi

if ((${#failed[@]} > 0)); then
    pvw_section "FAILED: ${failed[*]}"
    exit 1
fi
pvw_section "all stages passed"
