#!/usr/bin/env bash
# Remakes the pictures of the README and docs/ from the commands the docs show beside them
# (tools/pictures/pictures.py says how it finds and runs them): sets the machine up, builds what
# the commands run into build/ and build-windows/, and writes each picture whose bytes change.
# Look at each changed picture before you commit it. The pictures test (ctest -R pictures, in
# both builds) fails while a committed picture is not what its command makes.
#
#   scripts/make-pictures.sh                     # every picture
#   scripts/make-pictures.sh docs/gallery.png    # only these
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

# Chromium, MinGW-w64, Wine and Xvfb are the test job's.
"$pvw_repo/scripts/setup.sh" test || exit 1
cd "$pvw_repo"
pvw_step "build: the Linux tools" pictures-linux-build pvw_configure_and_build "$pvw_repo/build" \
    --preset default -- pvwpreview pvw-render pvw-studio || exit 1
pvw_step "build: the dialog's test" pictures-windows-build pvw_configure_and_build \
    "$pvw_repo/build-windows" --preset windows -- dialog_test || exit 1

exec python3 "$pvw_repo/tools/pictures/pictures.py" make --linux-build "$pvw_repo/build" \
    --windows-build "$pvw_repo/build-windows" "$@"
