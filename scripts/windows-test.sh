#!/usr/bin/env bash
# Builds the real 64-bit Windows plug-in DLL and its host test with MinGW-w64 into build-windows/,
# then runs the host test under Wine, headless. Prints the test's "N passed, M failed" line last and
# exits non-zero when a test failed or the build did not succeed. Safe to run again and again.
#
# Needs the Debian packages g++-mingw-w64-x86-64-posix, wine64, cmake and libboost-dev.
# Environment: PVW_WINDOWS_BUILD (build folder, default <repo>/build-windows),
#              PVW_WERROR (ON or OFF, default ON).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PVW_WINDOWS_BUILD:-$repo/build-windows}
werror=${PVW_WERROR:-ON}

missing() {
    echo "windows-test: $1 not found; install the Debian package $2" >&2
    exit 2
}

command -v cmake >/dev/null || missing cmake cmake
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing x86_64-w64-mingw32-g++-posix \
    g++-mingw-w64-x86-64-posix

# Debian's wine64 package installs its loader off PATH.
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [[ -n $candidate && -x $candidate ]]; then
        wine=$candidate
        break
    fi
done
[[ -n $wine ]] || missing wine64 wine64
wineserver=""
for candidate in /usr/lib/wine/wineserver64 "$(command -v wineserver || true)"; do
    if [[ -n $candidate && -x $candidate ]]; then
        wineserver=$candidate
        break
    fi
done

cmake -S "$repo/windows" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
    -DPVW_WERROR="$werror" >/dev/null
cmake --build "$build" -j"$(nproc)"

# A prefix of our own inside the build folder, no display, Wine's own diagnostics off, a fixed
# locale for the user settings the plug-in reads.
export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=en_US.UTF-8
unset LC_ALL LANGUAGE DISPLAY WAYLAND_DISPLAY
if [[ -n $wineserver ]]; then export WINESERVER=$wineserver; fi

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "windows-test: creating the Wine prefix $WINEPREFIX" >&2
    "$wine" wineboot --init >/dev/null 2>&1 || true
    if [[ -n $wineserver ]]; then "$wineserver" -w; fi
fi

# The program's own closing line is the verdict: a Windows program that dies under Wine can leave
# an exit code of 0, so a run without that line has failed whatever its exit code says. The
# runtime writes CR LF; the line is passed on as plain text lines.
output=$build/host_test.out
status=0
timeout 900 "$wine" "$build/bin/host_test.exe" 2> >(grep -v -e 'syswow64' >&2) |
    tr -d '\r' | tee "$output" || status=$?
# Let Wine's server go with the last program rather than linger after the script.
if [[ -n $wineserver ]]; then "$wineserver" -w; fi

closing=$(tail -n 1 "$output")
if ! [[ $closing =~ ^[0-9]+\ passed,\ ([0-9]+)\ failed$ ]]; then
    echo "windows-test: the host test ended before its closing line (exit status $status)" >&2
    exit 1
fi
if [[ ${BASH_REMATCH[1]} != 0 && $status == 0 ]]; then status=1; fi
exit "$status"
