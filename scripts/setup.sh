#!/usr/bin/env bash
# Installs, with apt-get, what a Debian 12 machine lacks for a job, and generates the locales the
# job uses. Safe to run again: a second run finds everything in place, installs nothing and takes a
# moment. Runs as root, or through sudo when that exists.
#
#   scripts/setup.sh [JOB...]        JOB: render, studio, benchmarks or test (the default: every
#                                    package the project uses)
#   scripts/setup.sh --check JOB...  exit status 0 when the jobs' packages are installed, 1 when
#                                    not; installs nothing
#
#   render      the compiler, CMake, the libraries of the platform layer, the plug-in and the
#               tools, and the fonts the picture is drawn with (scripts/render-preview.sh)
#   studio      render's, and the locales the studio's decimal styles read (scripts/studio.sh)
#   benchmarks  render's, GoogleTest (the benchmarks' build is the tests' build, whose pinned fonts
#               they draw with), Google Benchmark, cairo, fonttools, matplotlib and valgrind, and
#               the locales
#   test        everything (scripts/run-tests.sh, and so CI): benchmarks', Ninja, clang-format,
#               clang 14 for the fuzz targets, MinGW-w64 and Wine for the Windows build, Xvfb for
#               the dialog's window, Chromium for the studio's browser test, git for the package
#               test
#
# It prints a line for each thing it does; apt's output goes to build/logs/setup.log, shown in
# part when apt fails.
set -uo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

render_packages=(
    # Build
    cmake make g++ pkg-config
    # Libraries of the platform layer, the plug-in and pvw-render
    libboost-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev libpng-dev
    # pvw-studio's HTTP server and JSON: every Linux configure builds the studio
    libcpp-httplib-dev nlohmann-json3-dev
    # The fonts the preview asks for (Arial's and MS PGothic's stand-ins)
    fonts-liberation2 fonts-ipafont-gothic
)
# The user locales the studio offers, the benchmarks and the tests switch between.
locale_packages=(locales)
benchmark_packages=(
    # Tests and benchmarks (the cairo peer of the paint benchmark)
    libgtest-dev libgmock-dev googletest libbenchmark-dev libcairo2-dev
    # The tests' fixture fonts, made in the build from Liberation Sans
    python3-fonttools
    # The plot of scripts/run-benchmarks.sh
    python3-matplotlib
    # The instruction counts of scripts/run-benchmarks.sh (callgrind, and its header)
    valgrind
)
test_packages=(
    # The asan preset's generator
    ninja-build
    # Formatting
    clang-format
    # The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and its sanitizer runtimes
    clang-14 libclang-rt-14-dev
    # The Windows build of the plug-in and its host test under Wine
    g++-mingw-w64-x86-64-posix wine64
    # The display the reference dialog's test runs its window on
    xvfb
    # The browser the studio's page is tested in
    chromium
    # The package test's two builds from the sources' files at the time of the last commit
    git
)
locales=(en_US.UTF-8 de_DE.UTF-8 fr_FR.UTF-8 ja_JP.UTF-8)

usage() {
    echo "usage: scripts/setup.sh [--check] [render|studio|benchmarks|test ...]" >&2
    exit 2
}

check=false
if [[ ${1:-} == --check ]]; then
    check=true
    shift
fi
(($# > 0)) || set -- test
packages=()
want_locales=false
for job in "$@"; do
    case $job in
        render) packages+=("${render_packages[@]}") ;;
        studio) packages+=("${render_packages[@]}" "${locale_packages[@]}"); want_locales=true ;;
        benchmarks)
            packages+=("${render_packages[@]}" "${locale_packages[@]}" "${benchmark_packages[@]}")
            want_locales=true
            ;;
        test)
            packages+=("${render_packages[@]}" "${locale_packages[@]}" "${benchmark_packages[@]}"
                "${test_packages[@]}")
            want_locales=true
            ;;
        *) usage ;;
    esac
done

installed() {
    [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]
}

missing=()
declare -A seen=()
for package in "${packages[@]}"; do
    [[ -n ${seen[$package]:-} ]] && continue
    seen[$package]=1
    installed "$package" || missing+=("$package")
done
if $check; then
    ((${#missing[@]} == 0))
    exit
fi

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    else
        sudo "$@"
    fi
}

if ((${#missing[@]} > 0)); then
    if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
        echo "setup: this machine has no apt-get; install these Debian packages, or theirs: ${missing[*]}" >&2
        exit 1
    fi
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "setup: not root and no sudo; cannot install ${missing[*]}" >&2
            exit 1
        fi
        # A password, if sudo wants one, is asked for on a line of its own, before the step's.
        sudo -n true 2>/dev/null || sudo -v || exit 1
    fi
    # The package lists are fetched once, and only when something has to be installed.
    install_missing() {
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
            as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    }
    pvw_step "setup: installing ${missing[*]}" setup install_missing || exit 1
fi

# "en_US.UTF-8" is listed by locale -a as "en_US.utf8".
have_locale() {
    local wanted
    wanted=$(echo "${1%%.*}.utf8" | tr '[:upper:]' '[:lower:]')
    locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qxF "$wanted"
}

missing_locales=()
if $want_locales; then
    for name in "${locales[@]}"; do
        have_locale "$name" || missing_locales+=("$name")
    done
fi
if ((${#missing_locales[@]} > 0)); then
    generate() {
        local name line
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
    }
    pvw_step "setup: generating the locales ${missing_locales[*]}" setup-locales generate || exit 1
fi

if ((${#missing[@]} == 0 && ${#missing_locales[@]} == 0)); then
    echo "setup: everything in place"
fi
