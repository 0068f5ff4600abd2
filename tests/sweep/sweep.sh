#!/usr/bin/env bash
# The whole glyph sweep in one command: builds the sweep program for Linux (the default preset,
# build/) and for Windows (the windows preset, build-windows/), runs both on every size from 1 to
# 100 of the preview's two faces, in both font worlds and every smoothing, the Windows side under
# Wine, and prints the table of what differs (tests/sweep/sweep.py). Exits non-zero when something
# differs that no named skip explains.
#
#   tests/sweep/sweep.sh                         the whole sweep, about a minute once built
#   tests/sweep/sweep.sh --worlds pinned --faces japanese --smoothings off --detail
#                                                one part of it, every difference listed
#   tests/sweep/sweep.sh --sample                the sample CTest runs (ctest -L differential)
#
# Every option is sweep.py's (--sizes, --show, --keep, ...); PVW_JOBS sets the parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/lib/common.sh
source "$here/../../scripts/lib/common.sh"

jobs=$(pvw_jobs)
cd "$pvw_repo"
pvw_configure_and_build "$pvw_repo/build" --preset default -- glyph_sweep pvw_fixture_fonts \
    >/dev/null
pvw_configure_and_build "$pvw_repo/build-windows" --preset windows -- glyph_sweep >/dev/null
exec python3 "$here/sweep.py" --linux-build "$pvw_repo/build" \
    --windows-sweep "$pvw_repo/build-windows/bin/glyph_sweep.exe" \
    --prefix "$pvw_repo/build-windows/sweep-prefixes" --jobs "$jobs" "$@"
