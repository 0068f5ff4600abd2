#!/usr/bin/env bash
# Sets the machine up, builds the Windows build's reference dialog and its test into
# build-windows/, and takes the dialog's screenshot: the dialog's test under Wine, on an Xvfb
# display of its own (tools/dialog/test/run_dialog_test.sh), with the tests' pinned fonts and an
# English (United States) user, its status line showing "—" for the time of the paint. The test
# runs the dialog's whole script first and holds the preview in the picture to pvw-render.exe's.
#
#   scripts/dialog.sh --screenshot docs/dialog.png
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

if [[ $# -ne 2 || $1 != --screenshot ]]; then
    echo "usage: scripts/dialog.sh --screenshot FILE" >&2
    exit 2
fi
screenshot=$(realpath -m "$2")

# MinGW-w64, Wine and Xvfb are the test job's.
"$pvw_repo/scripts/setup.sh" test || exit 1
build=$pvw_repo/build-windows
cd "$pvw_repo"
pvw_step "build: the dialog's test" dialog-build pvw_configure_and_build "$build" \
    --preset windows -- dialog_test || exit 1

# A Wine prefix and a work folder of their own, as the pictures' test has: the dialog's test ends
# the Wine session of its prefix when it is done.
exec env FONTCONFIG_FILE="$build/tests/fonts/fonts.conf" PVW_DIALOG_SCREENSHOT="$screenshot" \
    "$pvw_repo/tools/dialog/test/run_dialog_test.sh" "$build/wine-prefix-pictures" \
    "$build/bin/dialog_test.exe" --work "$build/tests/pictures/dialog-work" \
    --stubs "$build/tools/dialog/test/stubs" \
    --gtest_filter=ReferenceDialog.ScreenshotShowsTheWholeWindow
