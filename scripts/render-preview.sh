#!/usr/bin/env bash
# Sets the machine up for rendering (scripts/setup.sh render), builds the plug-in and pvw-render
# into build/, and renders a preview. Arguments go to pvw-render as they are (see
# build/bin/pvw-render --help); without any, it writes preview.png in the current folder, 300x200,
# with secretnumbering_number=0012345.
#
#   scripts/render-preview.sh
#   scripts/render-preview.sh --zoom 3 secretnumbering_number=A-0042 secretnumbering_color=blue
#
# It prints a line for each step (the compiler's output goes to build/logs/render-build.log, shown
# in part when the build fails) and ends with the file written and the picture's size, as
# "wrote preview.png (300x200)". With --output - the picture goes to standard output and every line
# of this script to standard error. When pvw-render fails, its own line says why, and the script
# exits with its exit status.
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=scripts/lib/render_output.sh
source "$pvw_repo/scripts/lib/render_output.sh"

output=$(pvw_render_output "$@")
if [[ $output == - ]]; then
    exec 3>&2
else
    exec 3>&1
fi

"$pvw_repo/scripts/setup.sh" render >&3 || exit 1
pvw_build_tools "build: pvw-render" render-build pvwpreview pvw-render >&3 || exit 1

status=0
"$pvw_repo/build/bin/pvw-render" "$@" || status=$?
if ((status == 0)) && [[ -n $output && $output != - ]]; then
    size=$(pvw_png_size "$output")
    echo "wrote $output${size:+ ($size)}"
fi
exit "$status"
