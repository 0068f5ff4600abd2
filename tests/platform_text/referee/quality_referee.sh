#!/usr/bin/env bash
# Draws the same text at each font quality through this layer and through Wine's GDI, with the
# same font files, and prints how far apart they are (compare.py). Not a test: a real GDI is the
# referee, and where the two differ Windows' documented behaviour decides.
#
#   tests/platform_text/referee/quality_referee.sh [BUILD]     (BUILD: the Linux build, build/)
#
# Needs the Linux build (its platform library and fixture fonts), MinGW-w64 and wine64.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/wine"

g++ -std=c++20 -O1 -I"$repo/platform/include" -o "$work/referee" "$here/quality_referee.cpp" \
    -L"$build/bin" -lpvwplatform -Wl,-rpath,"$build/bin"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -o "$work/referee.exe" \
    "$here/quality_referee.cpp" -lgdi32

wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all DISPLAY=
liberation=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
arial=$build/tests/fonts/fixtures/fixture-arial.ttf
winpath() { echo "Z:${1//\//\\}"; }

for scheme in dark light colour pale mixed; do
    FONTCONFIG_FILE=$build/tests/fonts/fonts.conf \
        "$work/referee" "$work/ours/sans-$scheme" "Liberation Sans" "$scheme"
    FONTCONFIG_FILE=$build/tests/fonts/fixture-fonts.conf \
        "$work/referee" "$work/ours/arial-$scheme" "Arial" "$scheme"
    "$wine" "$work/referee.exe" "$(winpath "$work/wine/sans-$scheme")" "Liberation Sans" \
        "$scheme" "$(winpath "$liberation")"
    "$wine" "$work/referee.exe" "$(winpath "$work/wine/arial-$scheme")" "Arial" "$scheme" \
        "$(winpath "$arial")"
done
"${wineserver:-/usr/lib/wine/wineserver64}" -k 2>/dev/null || true
python3 "$here/compare.py" "$work/ours" "$work/wine" sans-dark sans-light sans-colour sans-pale \
    sans-mixed arial-dark arial-light arial-colour arial-pale arial-mixed
