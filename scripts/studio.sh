#!/usr/bin/env bash
# Sets the machine up, builds the plug-in and pvw-studio into build/, and starts the studio:
# open http://127.0.0.1:8040/ in a browser. Arguments go to pvw-studio as they are (see
# build/bin/pvw-studio --help); Ctrl-C stops it.
#
#   scripts/studio.sh
#   scripts/studio.sh --port 9000
#   scripts/studio.sh --screenshot docs/studio.png   # the page in headless Chromium, as a PNG
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

"$pvw_repo/scripts/setup.sh"
jobs=$(pvw_jobs)
cmake -S "$pvw_repo" -B "$pvw_repo/build" >/dev/null
cmake --build "$pvw_repo/build" -j"$jobs" --target pvwpreview pvw-studio

if [[ ${1:-} == --screenshot ]]; then
    [[ $# -eq 2 ]] || { echo "usage: scripts/studio.sh --screenshot FILE" >&2; exit 2; }
    # The page as the browser test leaves it, with the pinned fonts, so that the picture does
    # not depend on the fonts of the machine.
    exec env FONTCONFIG_FILE="$pvw_repo/build/tests/fonts/fonts.conf" LANG=en_US.UTF-8 LANGUAGE= \
        LC_ALL= python3 "$pvw_repo/tests/studio/browser_test.py" \
        --studio "$pvw_repo/build/bin/pvw-studio" --screenshot "$(realpath -m "$2")"
fi
exec "$pvw_repo/build/bin/pvw-studio" "$@"
