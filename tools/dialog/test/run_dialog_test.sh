#!/usr/bin/env bash
# Runs the dialog's test program under Wine on a display of its own: an Xvfb server on a free
# display number, and a Wine prefix used by no other test, so that the Wine session that the
# program's windows need (its server, its desktop) belongs to this run alone. Both are ended when
# the program has, whatever happened; every other Windows test stays headless.
#
#   run_dialog_test.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#
# Arguments that are absolute Linux paths are handed over as the Windows paths Wine gives them
# (drive Z: is the root). With PVW_DIALOG_SCREENSHOT set to an absolute path, the screenshot of
# the dialog is written there as PNG.
set -uo pipefail

if (($# < 2)); then
    echo "usage: run_dialog_test.sh PREFIX PROGRAM.exe [ARGUMENTS...]" >&2
    exit 2
fi
prefix=$(realpath -m "$1")
program=$2
shift 2

find_program() {
    local candidate
    for candidate in "$@"; do
        if [[ -n $candidate && -x $candidate ]]; then
            echo "$candidate"
            return
        fi
    done
}
# Debian's wine64 package installs its loader off PATH.
wine=$(find_program /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)")
wineserver=$(find_program /usr/lib/wine/wineserver64 "$(command -v wineserver || true)")
if [[ -z $wine || -z $wineserver ]]; then
    echo "run_dialog_test: wine64 not found; install the Debian package wine64" >&2
    exit 2
fi
if ! command -v Xvfb >/dev/null; then
    echo "run_dialog_test: Xvfb not found; install the Debian package xvfb" >&2
    exit 2
fi

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
arguments=()
for argument in "$@"; do
    [[ $argument == /* ]] && argument=$(windows_path "$argument")
    arguments+=("$argument")
done
if [[ -n ${PVW_DIALOG_SCREENSHOT:-} ]]; then
    arguments+=(--screenshot "$(windows_path "$(realpath -m "$PVW_DIALOG_SCREENSHOT")")")
fi

export WINEPREFIX=$prefix WINESERVER=$wineserver
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=en_US.UTF-8
unset LC_ALL LANGUAGE WAYLAND_DISPLAY

log=$(mktemp -d)
xvfb_pid=""
finish() {
    # The session's programs first (they hold the display), then the display.
    "$wineserver" -k >/dev/null 2>&1
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$log"
}
trap finish EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients, so reading the
# number is the wait for the server: no polling, and no race with another run for a number.
coproc xvfb { exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>&1 >/dev/null 2>"$log/xvfb"; }
xvfb_pid=$xvfb_PID
display=""
read -r -t 30 display <&"${xvfb[0]}" || true
if [[ -z $display ]]; then
    echo "run_dialog_test: Xvfb did not start within 30 s:" >&2
    cat "$log/xvfb" >&2
    exit 1
fi
export DISPLAY=:$display

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "run_dialog_test: creating the Wine prefix $WINEPREFIX" >&2
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
fi
# There is no window manager on the display. Wine draws the windows' frames itself, and does not
# wait for a window manager to take a window down: a managed window waits two seconds for that
# every time it is hidden, which made most of this test's time.
if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg"; then
    for setting in Decorated Managed; do
        "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v "$setting" /d N /f >/dev/null 2>&1
    done
fi

# Ended well before ctest's own limit, so that the session and the display are still ended here.
limit=240
timeout --kill-after=10 "$limit" "$wine" "$program" "${arguments[@]}" 2> >(grep -v -e 'syswow64' >&2) |
    tr -d '\r' | tee "$log/output"
status=${PIPESTATUS[0]}
if ((status == 124 || status == 137)); then
    echo "run_dialog_test: $program did not end within $limit s" >&2
fi
# A Windows program that dies under Wine can leave 0: GoogleTest's closing line must be there.
if ((status == 0)) && ! grep -q '^\[  PASSED  \] ' "$log/output"; then
    echo "run_dialog_test: $program ended before GoogleTest's closing line (exit status 0)" >&2
    status=1
fi
exit "$status"
