#!/usr/bin/env bash
# Sets the machine up, builds the plug-in and pvw-render into build/, and renders a preview.
# Arguments go to pvw-render as they are (see build/bin/pvw-render --help); without any, it
# writes preview.png in the current folder, 300x200, with secretnumbering_number=0012345.
#
#   scripts/render-preview.sh
#   scripts/render-preview.sh --zoom 3 secretnumbering_number=A-0042 secretnumbering_color=blue
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

"$pvw_repo/scripts/setup.sh"
jobs=$(pvw_jobs)
cmake -S "$pvw_repo" -B "$pvw_repo/build" >/dev/null
cmake --build "$pvw_repo/build" -j"$jobs" --target pvwpreview pvw-render
"$pvw_repo/build/bin/pvw-render" "$@"
