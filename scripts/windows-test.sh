#!/usr/bin/env bash
# Builds the real 64-bit Windows plug-in DLL and its tests with MinGW-w64 (the windows preset, into
# build-windows/), then runs the tests with ctest under Wine, headless, in a Wine prefix of the
# build's own (cmake/wine-emulator.sh). It prints a line for each step, the output of each going to
# build/logs/windows-*.log; the tests' line counts them ("132 passed, 0 failed, 31 skipped"), and
# is followed by each failed test with the end of its output and each skipped test with the reason
# it gave (a Windows or a Wine difference, tests/support/windows_differences.h). Exits non-zero
# when the build did not succeed or a test failed. Safe to run again and again.
#
# Needs the Debian packages g++-mingw-w64-x86-64-posix, wine64, cmake, googletest, libboost-dev
# and python3 (scripts/setup.sh test brings them).
# Environment: PVW_WINDOWS_BUILD (build folder, default <repo>/build-windows),
#              PVW_WERROR (ON or OFF, default ON), PVW_JOBS (parallel jobs).
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

build=${PVW_WINDOWS_BUILD:-$pvw_repo/build-windows}
werror=${PVW_WERROR:-ON}
jobs=$(pvw_jobs)

missing() {
    echo "windows-test: $1 not found; install the Debian package $2" >&2
    exit 2
}

command -v cmake >/dev/null || missing cmake cmake
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing x86_64-w64-mingw32-g++-posix \
    g++-mingw-w64-x86-64-posix
[[ -f /usr/src/googletest/googletest/CMakeLists.txt ]] || missing "GoogleTest's sources" googletest
wine_found=false
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    [[ -n $candidate && -x $candidate ]] && wine_found=true
done
$wine_found || missing wine64 wine64
command -v python3 >/dev/null || missing python3 python3

cd "$pvw_repo" || exit 1
pvw_step "windows: configure" windows-configure \
    pvw_configure --preset windows -B "$build" -DPVW_WERROR="$werror" || exit 1
pvw_step "windows: build" windows-build cmake --build "$build" -j"$jobs" || exit 1

status=0
pvw_ctest "windows: ctest" windows-ctest --preset windows --test-dir "$build" -j"$jobs" || status=$?

# The tests are over: the Wine session they ran in (the server stays a few seconds for the next
# program, cmake/wine-emulator.sh) goes now rather than linger after the script.
wineserver=""
for candidate in /usr/lib/wine/wineserver64 "$(command -v wineserver || true)"; do
    if [[ -n $candidate && -x $candidate ]]; then
        wineserver=$candidate
        break
    fi
done
if [[ -n $wineserver && -d $build/wine-prefix ]]; then
    WINEPREFIX=$build/wine-prefix "$wineserver" -k || true
fi
exit "$status"
