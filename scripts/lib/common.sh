# shellcheck shell=bash disable=SC2034
# Shared by the scripts in scripts/: the repository root, how many parallel jobs to run, and the
# steps that print one line each while their output goes to a log. Sourced, not run.

pvw_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Where the steps' logs go: one file a step, overwritten by its next run.
pvw_logs=${PVW_LOGS:-$pvw_repo/build/logs}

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

# The seconds since the epoch, to the microsecond.
pvw_now() {
    echo "${EPOCHREALTIME/,/.}"
}

# pvw_elapsed START: the time since START (a pvw_now) as people read it: "0.4 s", "12 s",
# "3 min 5 s".
pvw_elapsed() {
    awk -v start="$1" -v now="$(pvw_now)" 'BEGIN {
        seconds = now - start
        if (seconds < 0) seconds = 0
        if (seconds < 10) printf "%.1f s\n", seconds
        else if (seconds < 60) printf "%d s\n", seconds + 0.5
        else printf "%d min %d s\n", int((seconds + 0.5) / 60), int(seconds + 0.5) % 60
    }'
}

# pvw_shown PATH: PATH relative to the current folder when it lies below it, else as it is.
pvw_shown() {
    local path=$1
    if [[ $path == "$PWD"/* ]]; then
        echo "${path#"$PWD"/}"
    else
        echo "$path"
    fi
}

# pvw_log NAME: the path of the log of that name, its folder made. Made by root through sudo, the
# folders and the file go to the user who ran sudo, so that the user's own builds can still write
# there.
pvw_log() {
    local log=$pvw_logs/$1.log folder made=()
    folder=$pvw_logs
    while [[ ! -d $folder ]]; do
        made+=("$folder")
        folder=$(dirname "$folder")
    done
    mkdir -p "$pvw_logs"
    : >"$log"
    if [[ $(id -u) -eq 0 && -n ${SUDO_UID:-} ]]; then
        chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "${made[@]}" "$log" 2>/dev/null || true
    fi
    echo "$log"
}

# pvw_show_log LOG: what a failed step's log says, indented: its error lines, each with the lines
# that follow it, or, when none stands out, its last lines; then where the whole of it is.
pvw_show_log() {
    local log=$1 errors
    # The compilers', make's, ninja's, CMake's, apt's and the sanitizers' ways of saying it.
    errors=$(grep -m 12 -A 3 -E \
        ' error:|^error:|fatal error|CMake Error|^g?make(\[[0-9]+\])?: \*\*\*|^ninja: build stopped|^FAILED:|^E: |ERROR:|^SUMMARY: ' \
        "$log" | head -n 40)
    if [[ -n $errors ]]; then
        sed 's/^/    /' <<<"$errors"
    else
        tail -n 20 "$log" | sed 's/^/    /'
    fi
    echo "    (the whole log: $(pvw_shown "$log"))"
}

# pvw_run_logged LABEL LOG COMMAND...: prints "LABEL ... ", for the result to follow on the line,
# and runs COMMAND with its output, standard error too, into LOG. The command reads no input, so a
# step never takes what was meant for the program after it. PVW_VERBOSE=1 shows the output as it
# comes as well, after a line "LABEL ..." and before the one left for the result. Returns
# COMMAND's exit status.
pvw_run_logged() {
    local label=$1 log=$2 status=0
    shift 2
    if [[ ${PVW_VERBOSE:-0} == 1 ]]; then
        echo "$label ..."
        "$@" </dev/null 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
        printf '%s ... ' "$label"
    else
        printf '%s ... ' "$label"
        "$@" </dev/null >"$log" 2>&1 || status=$?
    fi
    return "$status"
}

# pvw_step LABEL NAME COMMAND...: runs COMMAND with its output, standard error too, into the log
# NAME (build/logs/NAME.log) and prints one line: "LABEL ... done (12 s)", or "failed" with the
# exit status, followed by what the log says (pvw_show_log). Returns COMMAND's exit status.
pvw_step() {
    local label=$1 log status=0 start
    log=$(pvw_log "$2")
    shift 2
    start=$(pvw_now)
    pvw_run_logged "$label" "$log" "$@" || status=$?
    if ((status == 0)); then
        echo "done ($(pvw_elapsed "$start"))"
    else
        echo "failed, exit status $status ($(pvw_elapsed "$start"))"
        pvw_show_log "$log"
    fi
    return "$status"
}

# pvw_build_tools LABEL NAME TARGET...: a step (pvw_step) that builds TARGETs into build/. The first
# configure of build/ includes the tests and the benchmarks only where their packages are installed
# (scripts/setup.sh benchmarks), so that a tool needs no more than its own packages; later
# configures keep whatever the folder was given (scripts/run-tests.sh asks for the tests).
pvw_build_tools() {
    local label=$1 name=$2
    shift 2
    local build=$pvw_repo/build options=() with
    if [[ ! -f $build/CMakeCache.txt ]]; then
        with=OFF
        "$pvw_repo/scripts/setup.sh" --check benchmarks && with=ON
        options=(-DPVW_BUILD_TESTS="$with" -DPVW_BUILD_BENCHMARKS="$with")
    fi
    pvw_step "$label" "$name" pvw_configure_and_build "$build" "${options[@]}" -- "$@"
}

# pvw_configure_and_build BUILD OPTION... -- TARGET...
pvw_configure_and_build() {
    local build=$1 options=()
    shift
    while [[ $1 != -- ]]; do
        options+=("$1")
        shift
    done
    shift
    pvw_configure -S "$pvw_repo" -B "$build" "${options[@]}" &&
        cmake --build "$build" -j"$(pvw_jobs)" --target "$@"
}

# pvw_ctest LABEL NAME CTEST_ARGUMENT...: a step that runs ctest with those arguments, its output
# into the log NAME and its results into NAME.xml beside it, and prints "LABEL ... 508 passed, 0
# failed (61 s)", ", 3 skipped" when tests were skipped; then each failed test with what its output
# says of the failure, and each skipped test with its reason (scripts/lib/ctest_summary.py). A run
# that finds no test fails. Returns ctest's exit status.
pvw_ctest() {
    local label=$1 log junit status=0 start summary
    log=$(pvw_log "$2")
    junit=$pvw_logs/$2.xml
    shift 2
    rm -f "$junit"
    start=$(pvw_now)
    pvw_run_logged "$label" "$log" ctest "$@" --no-tests=error --output-junit "$junit" ||
        status=$?
    summary=$(python3 "$pvw_repo/scripts/lib/ctest_summary.py" "$junit")
    echo "${summary%%$'\n'*} ($(pvw_elapsed "$start"))"
    [[ $summary == *$'\n'* ]] && echo "${summary#*$'\n'}"
    if ((status != 0)); then
        # The failed tests are named above; this says what else went wrong (a test that could not
        # start, a time-out, ctest's own refusal).
        echo "    ctest: exit status $status"
        if [[ $summary == *$'\n  failed: '* ]]; then
            echo "    (the whole log: $(pvw_shown "$log"))"
        else
            pvw_show_log "$log"
        fi
    fi
    return "$status"
}

# pvw_count_results JUNIT...: "N passed, M failed, K skipped" over the ctest runs of those results
# files that exist.
pvw_count_results() {
    local junit counts passed=0 failed=0 skipped=0
    for junit in "$@"; do
        [[ -f $junit ]] || continue
        # The first line, taken whole: a pipe closed after it would fail the summary's writing.
        counts=$(python3 "$pvw_repo/scripts/lib/ctest_summary.py" "$junit")
        counts=${counts%%$'\n'*}
        [[ $counts =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed(,\ ([0-9]+)\ skipped)?$ ]] || continue
        passed=$((passed + BASH_REMATCH[1]))
        failed=$((failed + BASH_REMATCH[2]))
        skipped=$((skipped + ${BASH_REMATCH[4]:-0}))
    done
    echo "$passed passed, $failed failed, $skipped skipped"
}
