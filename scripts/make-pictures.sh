#!/usr/bin/env bash
# Remakes the pictures of the README and docs/ from the commands the docs show beside them
# (tools/pictures/pictures.py says how it finds and runs them): sets the machine up, builds what
# the commands run into build/ and build-windows/, and writes each picture whose bytes change.
# Look at each changed picture before you commit it. The pictures test (ctest -R pictures, in
# both builds) fails while a committed picture is not what its command makes.
#
#   scripts/make-pictures.sh                     # every picture
#   scripts/make-pictures.sh docs/gallery.png    # only these
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

"$pvw_repo/scripts/setup.sh"
jobs=$(pvw_jobs)
cd "$pvw_repo"
pvw_configure --preset default >/dev/null
cmake --build build -j"$jobs" --target pvwpreview pvw-render pvw-studio
pvw_configure --preset windows >/dev/null
cmake --build build-windows -j"$jobs" --target dialog_test

exec python3 "$pvw_repo/tools/pictures/pictures.py" make --linux-build "$pvw_repo/build" \
    --windows-build "$pvw_repo/build-windows" "$@"
