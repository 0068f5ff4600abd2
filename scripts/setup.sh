#!/usr/bin/env bash
# Installs, with apt-get, what a Debian 12 machine lacks to build, test and benchmark the project,
# and generates the locales the tests use. Safe to run again: a second run finds everything in
# place, installs nothing and takes a moment. Runs as root, or through sudo when that exists.
set -euo pipefail

packages=(
    # Build
    cmake make ninja-build g++ pkg-config
    # Libraries of the platform layer, the plug-in and pvw-render
    libboost-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev libpng-dev
    # Tests and benchmarks (the cairo peer of the paint benchmark)
    libgtest-dev libgmock-dev googletest libbenchmark-dev libcairo2-dev
    # The fonts the tests pin, and the locales they switch between
    fonts-liberation2 fonts-ipafont-gothic locales
    # The tests' fixture fonts, made in the build from Liberation Sans
    python3-fonttools
    # The plot of scripts/run-benchmarks.sh
    python3-matplotlib
    # Formatting
    clang-format
    # The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and its sanitizer runtimes
    clang-14 libclang-rt-14-dev
    # The Windows build of the plug-in and its host test under Wine
    g++-mingw-w64-x86-64-posix wine64
    # The display the reference dialog's test runs its window on
    xvfb
    # pvw-studio: its HTTP server and JSON, and the browser its page is tested in
    libcpp-httplib-dev nlohmann-json3-dev chromium
)
locales=(en_US.UTF-8 de_DE.UTF-8 fr_FR.UTF-8 ja_JP.UTF-8)

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "setup: not root and no sudo; cannot run: $*" >&2
        exit 1
    fi
}

installed() {
    [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # The package lists are fetched once, and only when something has to be installed.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# "en_US.UTF-8" is listed by locale -a as "en_US.utf8".
have_locale() {
    local wanted
    wanted=$(echo "${1%%.*}.utf8" | tr '[:upper:]' '[:lower:]')
    locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qxF "$wanted"
}

missing_locales=()
for name in "${locales[@]}"; do
    have_locale "$name" || missing_locales+=("$name")
done
if ((${#missing_locales[@]} > 0)); then
    echo "setup: generating the locales ${missing_locales[*]}"
    for name in "${missing_locales[@]}"; do
        line="$name UTF-8"
        if grep -qE "^[#[:space:]]*${line//./\\.}\$" /etc/locale.gen 2>/dev/null; then
            as_root sed -i -E "s/^[#[:space:]]*(${line//./\\.})\$/\\1/" /etc/locale.gen
        else
            echo "$line" | as_root tee -a /etc/locale.gen >/dev/null
        fi
    done
    # Keeps the locales that exist already instead of building every one anew.
    as_root locale-gen --keep-existing
fi

if ((${#missing[@]} == 0 && ${#missing_locales[@]} == 0)); then
    echo "setup: everything is in place"
fi
