#!/usr/bin/env bash
# The differential: builds the plug-in and pvw-render for Linux (the default preset, build/) and
# for Windows (the windows preset, build-windows/), paints a table of settings through both, the
# Windows side under Wine with the same font files, and compares the pictures: the frame must be
# identical, the runs of text at the same places, and the share of text pixels that differ within
# the bound. It does so in two worlds of fonts: the set the tests pin, and the machine's own fonts
# as pvw-render and the studio see them. Prints one line of figures per picture (the builds before
# it a line each, their output in build/logs/differential-build-*.log). Exits non-zero when a
# check failed.
#
#   scripts/differential.sh                     every case, in both worlds
#   scripts/differential.sh --world pinned      only on the pinned fonts (or: machine)
#   scripts/differential.sh --pictures FOLDER   also writes each case side by side (Linux, Windows,
#                                               differences) into FOLDER/pinned and FOLDER/machine
#
# PVW_DIFFERENTIAL_PICTURES=FOLDER does what --pictures does; PVW_JOBS sets how many cases are
# painted at a time. The CTest tests behind it, differential and differential_machine_fonts, are
# labelled differential (ctest --preset differential, or ctest -L differential in build-windows/).
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

tests=differential
while (($# > 0)); do
    case $1 in
        --world)
            (($# >= 2)) || { echo "differential: --world needs pinned or machine" >&2; exit 2; }
            case $2 in
                pinned) tests='^differential$' ;;
                machine) tests='^differential_machine_fonts$' ;;
                *) echo "differential: --world is pinned or machine" >&2; exit 2 ;;
            esac
            shift 2
            ;;
        --pictures)
            (($# >= 2)) || { echo "differential: --pictures needs a folder" >&2; exit 2; }
            PVW_DIFFERENTIAL_PICTURES=$(realpath -m "$2")
            export PVW_DIFFERENTIAL_PICTURES
            shift 2
            ;;
        *)
            echo "usage: differential.sh [--world pinned|machine] [--pictures FOLDER]" >&2
            exit 2
            ;;
    esac
done

cd "$pvw_repo" || exit 1
pvw_step "build: the Linux plug-in and pvw-render" differential-build-linux \
    pvw_configure_and_build "$pvw_repo/build" --preset default -- pvwpreview pvw-render || exit 1
pvw_step "build: the Windows plug-in and pvw-render.exe" differential-build-windows \
    pvw_configure_and_build "$pvw_repo/build-windows" --preset windows -- pvw-render || exit 1
ctest --preset differential -R "$tests"
