#!/usr/bin/env bash
# Sets the machine up and runs every test:
#   1. build/       warnings as errors; ctest
#   2. build-asan/  AddressSanitizer and UndefinedBehaviorSanitizer; ctest
#   3. the Windows plug-in DLL and its host test under Wine (scripts/windows-test.sh)
# Every stage runs even when an earlier one had failing tests; the exit status is non-zero when
# any stage failed. .ci/run runs exactly this.
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

"$pvw_repo/scripts/setup.sh" || exit 1
jobs=$(pvw_jobs)
export CTEST_OUTPUT_ON_FAILURE=1
failed=()

# configure-build-test FOLDER CMAKE-OPTIONS...
build_and_test() {
    local folder=$1
    shift
    pvw_section "configure and build $folder ($*)"
    if ! cmake -S "$pvw_repo" -B "$pvw_repo/$folder" "$@" ||
        ! cmake --build "$pvw_repo/$folder" -j"$jobs"; then
        failed+=("$folder: build")
        return
    fi
    pvw_section "ctest in $folder"
    ctest --test-dir "$pvw_repo/$folder" -j"$jobs" --output-on-failure || failed+=("$folder: tests")
}

build_and_test build -DPVW_WERROR=ON
# The benchmarks mean nothing under the sanitizers; they are not built there.
build_and_test build-asan -DPVW_SANITIZE=ON -DPVW_BUILD_BENCHMARKS=OFF

pvw_section "Windows build and host test under Wine"
"$pvw_repo/scripts/windows-test.sh" || failed+=("windows")

if ((${#failed[@]} > 0)); then
    pvw_section "FAILED: ${failed[*]}"
    exit 1
fi
pvw_section "all stages passed"
