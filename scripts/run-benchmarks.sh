#!/usr/bin/env bash
# Sets the machine up, builds the benchmarks into build/ and runs them: one paint through the
# loaded plug-in and the cairo peer that draws the same picture, at 300x200 and 1200x900.
# Arguments go to every benchmark program (for example --benchmark_repetitions=5).
# Benchmarks are not part of the tests; nothing here asserts a time.
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

"$pvw_repo/scripts/setup.sh"
jobs=$(pvw_jobs)
cmake -S "$pvw_repo" -B "$pvw_repo/build" -DPVW_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$pvw_repo/build" -j"$jobs" --target pvwpreview paint_benchmark

# The same pinned fonts as the tests, for the plug-in and the peer alike.
export FONTCONFIG_FILE=$pvw_repo/build/tests/fonts/fonts.conf
export LANG=en_US.UTF-8
unset LC_ALL LANGUAGE
"$pvw_repo/build/bin/paint_benchmark" "$@"
