#!/usr/bin/env bash
# Runs a Windows program of the MinGW-w64 build under Wine, headless: the build's
# CMAKE_CROSSCOMPILING_EMULATOR, through which ctest lists and runs the Windows tests.
#
#   wine-emulator.sh PROGRAM.exe [ARGUMENTS...]
#
# The Wine prefix is the build's own, <build folder>/wine-prefix, where the build folder is the
# nearest folder above the program that holds a CMakeCache.txt; PVW_WINE_PREFIX names another. The
# prefix is made on first use, once even when ctest starts several programs at a time. No display,
# Wine's own diagnostics off, and a fixed locale for the user settings the plug-in reads.
#
# The program's output passes with its CR LF line ends made LF. A GoogleTest run (one with
# --gtest_filter, as ctest runs each test) that exits with 0 has passed only when GoogleTest's
# closing "[  PASSED  ]" line came too: a Windows program that dies under Wine can leave 0.
set -uo pipefail

if (($# < 1)); then
    echo "usage: wine-emulator.sh PROGRAM.exe [ARGUMENTS...]" >&2
    exit 2
fi
program=$1
shift

# Debian's wine64 package installs its loader off PATH.
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [[ -n $candidate && -x $candidate ]]; then
        wine=$candidate
        break
    fi
done
if [[ -z $wine ]]; then
    echo "wine-emulator: wine64 not found; install the Debian package wine64" >&2
    exit 2
fi
wineserver=""
for candidate in /usr/lib/wine/wineserver64 "$(command -v wineserver || true)"; do
    if [[ -n $candidate && -x $candidate ]]; then
        wineserver=$candidate
        break
    fi
done

prefix=${PVW_WINE_PREFIX:-}
if [[ -z $prefix ]]; then
    folder=$(cd "$(dirname "$program")" && pwd)
    while [[ $folder != / && ! -f $folder/CMakeCache.txt ]]; do folder=$(dirname "$folder"); done
    if [[ ! -f $folder/CMakeCache.txt ]]; then
        echo "wine-emulator: $program is in no CMake build folder; set PVW_WINE_PREFIX" >&2
        exit 2
    fi
    prefix=$folder/wine-prefix
fi

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=en_US.UTF-8
unset LC_ALL LANGUAGE DISPLAY WAYLAND_DISPLAY
if [[ -n $wineserver ]]; then export WINESERVER=$wineserver; fi

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [[ ! -f $WINEPREFIX/system.reg ]]; then
            echo "wine-emulator: creating the Wine prefix $WINEPREFIX" >&2
            "$wine" wineboot --init >/dev/null 2>&1 || true
            if [[ -n $wineserver ]]; then "$wineserver" -w; fi
        fi
    ) 9>"$WINEPREFIX.lock"
fi

# Wine's session (its server, services and devices) starts with the first program of a prefix and
# outlives it; it is started here, cut off from the output, and its server stays five seconds after
# its last program, so that the next test, ctest running one program per test, finds it up instead
# of paying for a new one. Its desktop does not wait like that: it closes about a second after the
# last program that drew, and the next program to draw starts it again, as a child that inherits
# that program's output and keeps it open as long as the desktop lives, which is as long as other
# tests keep drawing.
if [[ -n $wineserver ]]; then "$wineserver" -p5 </dev/null >/dev/null 2>&1 || true; fi
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

gtest_run=false
for argument in "$@"; do
    [[ $argument == --gtest_filter=* ]] && gtest_run=true
done

# So the program writes into files, which a desktop it starts may keep open without holding
# anything up, and they are passed on when it has ended: the test's result and its time are the
# program's own, whatever the desktop did meanwhile.
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
status=0
"$wine" "$program" "$@" >"$output" 2>"$errors" || status=$?
tr -d '\r' <"$output"
grep -v -e 'syswow64' "$errors" >&2

if $gtest_run && ((status == 0)) && ! grep -q '^\[  PASSED  \] ' "$output"; then
    echo "wine-emulator: $program ended before GoogleTest's closing line (exit status 0)" >&2
    status=1
fi
exit "$status"
