# shellcheck shell=bash disable=SC2034
# Shared by the scripts in scripts/: the repository root and how many parallel jobs to run.
# Sourced, not run.

pvw_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# All cores, but no more jobs than the available memory carries: a C++ compile of a test with
# GoogleTest under AddressSanitizer takes up to about 1.5 GiB. PVW_JOBS, when set, decides instead
# (a machine shared with other builds).
pvw_jobs() {
    local cores memory_kib by_memory
    if [[ -n ${PVW_JOBS:-} ]]; then
        echo "$PVW_JOBS"
        return
    fi
    cores=$(nproc 2>/dev/null || echo 2)
    memory_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
    by_memory=$((memory_kib / (1536 * 1024)))
    ((by_memory < 1)) && by_memory=1
    ((cores < by_memory)) && echo "$cores" || echo "$by_memory"
}

pvw_section() {
    printf '\n==== %s\n' "$*"
}

# pvw_configure ARGUMENTS...: cmake ARGUMENTS. A build folder made with another generator than the
# one asked for now (a preset names its own; CMAKE_GENERATOR may name another) is refused by cmake;
# it is configured afresh instead (cmake --fresh: a new cache, the folder's other contents kept).
pvw_configure() {
    local errors status=0
    errors=$(mktemp)
    cmake "$@" 2>"$errors" || status=$?
    if ((status != 0)) && grep -q "Does not match the generator used previously" "$errors"; then
        rm -f "$errors"
        echo "configure: the build folder was made with another generator; configuring it afresh" >&2
        cmake --fresh "$@"
        return
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
}
