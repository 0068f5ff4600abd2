#!/usr/bin/env bash
# Builds pvw-soak into build-soak/ (the project's usual optimisation, no sanitizer) and runs it:
# 100 000 paints with changing settings and target sizes on one object, then as many again shared
# out between eight objects painting at once, one thread each. It prints the live GDI objects and
# device contexts, the resident memory and the open descriptors after 1 000 paints and at the end
# of each run, and fails when the GDI objects change, the memory grows or a descriptor stays open.
#
#   scripts/soak.sh [--paints N] [--objects M]
#
# Not a test: it takes a few minutes, and is meant to be run by hand or by CI now and then.
set -euo pipefail
# shellcheck source=scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

build=$pvw_repo/build-soak
pvw_section "configure and build $build"
cmake -S "$pvw_repo" -B "$build" -DPVW_SOAK=ON -DPVW_WERROR=ON -DPVW_BUILD_TESTS=OFF \
    -DPVW_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$(pvw_jobs)" --target pvw-soak
pvw_section "soak"
"$build/tests/threads/pvw-soak" "$@"
