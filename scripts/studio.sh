#!/usr/bin/env bash
# Sets the machine up for the studio (scripts/setup.sh studio), builds the plug-in and pvw-studio
# into build/, and starts the studio: open http://127.0.0.1:8040/ in a browser. Arguments go to
# pvw-studio as they are (see build/bin/pvw-studio --help); Ctrl-C stops it. It prints a line for
# each step; the compiler's output goes to build/logs/studio-build.log, shown in part when the
# build fails.
#
#   scripts/studio.sh
#   scripts/studio.sh --port 9000
#   scripts/studio.sh --screenshot docs/studio.png   # the page in headless Chromium, as a PNG
#
# The screenshot is the browser test's page, drawn with the tests' pinned fonts: it sets the
# machine up for the tests (scripts/setup.sh test, which brings Chromium) and builds with them.
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

if [[ ${1:-} == --screenshot ]]; then
    [[ $# -eq 2 ]] || { echo "usage: scripts/studio.sh --screenshot FILE" >&2; exit 2; }
    "$pvw_repo/scripts/setup.sh" test || exit 1
    # The pinned fonts' configuration is made by the tests' configure.
    pvw_step "build: pvw-studio" studio-build pvw_configure_and_build "$pvw_repo/build" \
        -DPVW_BUILD_TESTS=ON -- pvwpreview pvw-studio || exit 1
    # The page as the browser test leaves it, with the pinned fonts, so that the picture does
    # not depend on the fonts of the machine.
    exec env FONTCONFIG_FILE="$pvw_repo/build/tests/fonts/fonts.conf" LANG=en_US.UTF-8 LANGUAGE= \
        LC_ALL= python3 "$pvw_repo/tests/studio/browser_test.py" \
        --studio "$pvw_repo/build/bin/pvw-studio" --screenshot "$(realpath -m "$2")"
fi

"$pvw_repo/scripts/setup.sh" studio || exit 1
pvw_build_tools "build: pvw-studio" studio-build pvwpreview pvw-studio || exit 1
exec "$pvw_repo/build/bin/pvw-studio" "$@"
