#!/usr/bin/env bash
# Runs the fuzz targets of the native sanitizer build (tools/sanitize).
#
#   tools/fuzz/fuzz.sh TARGET [MINUTES]   fuzz one target (default 10 minutes)
#   tools/fuzz/fuzz.sh --replay           run every seed and regression input once
#   tools/fuzz/fuzz.sh --each MINUTES [TARGET...]
#                                         fuzz each target (or the ones named)
#                                         MINUTES, then a table of the targets'
#                                         executions, executions a second,
#                                         coverage and findings
#   tools/fuzz/fuzz.sh --each-seconds S [TARGET...]   the same, S seconds each
#   tools/fuzz/fuzz.sh --short SECONDS    --replay, then --each-seconds SECONDS
#   tools/fuzz/fuzz.sh --list             the targets
#
# Targets: tools/fuzz/<name>_fuzz.cpp. Seeds: tools/fuzz/corpus/<name>/;
# inputs of mended findings: tools/fuzz/regress/<name>/ (keep them: the test
# command replays them). What a run learns goes to build/sanitize/fuzz-work/
# <name>/, what it finds to build/sanitize/fuzz-findings/<name>/ (crash-*,
# leak-*, timeout-*, oom-*); fix the module, then copy the input to regress/.
#
# Every run enforces the same rules: no input may fail an assertion, step out
# of bounds, invoke undefined behaviour, leak, allocate more than 256 MB in one
# request or take more than 5 seconds. --replay and --each go on after a
# target that fails and end with the list of failed targets.
#
# VH_SANITIZE_BUILD_DIR: the build folder (default build/sanitize);
# VH_FUZZ_NO_BUILD=1 takes the programs as built; VH_JOBS: compile jobs, and
# fuzzers at once with --each.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VH_SANITIZE_BUILD_DIR:-$root/build/sanitize}
fuzz="$root/tools/fuzz"
# Every target the sources name; tools/fuzz/CMakeLists.txt builds each one.
targets=$(cd "$fuzz" && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
rules=(-timeout=5 -malloc_limit_mb=256 -rss_limit_mb=2048)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

build_targets() {
    [ -z "${VH_FUZZ_NO_BUILD:-}" ] || return 0
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root/tools/sanitize" -B "$build" -G Ninja >/dev/null
    fi
    echo "fuzz: building the native sanitizer build in $build"
    cmake --build "$build" -j "${VH_JOBS:-$(nproc)}" >/dev/null
}

# The program of a target; fails with a message when it was not built.
program() {
    local path="$build/fuzz/fuzz_$1"
    if [ ! -x "$path" ]; then
        echo "fuzz: $path was not built" >&2
        return 1
    fi
    echo "$path"
}

# The inputs of a target: its seeds, then its regression inputs.
inputs() {
    local folder
    for folder in "$fuzz/corpus/$1" "$fuzz/regress/$1"; do
        [ ! -d "$folder" ] || find "$folder" -type f | sort
    done
}

# fuzz_one NAME SECONDS: fuzz one target; the seeds and regressions are read,
# new inputs are kept in the work folder. The inputs it makes are as long as
# the longest seed (at least 4096 bytes, libFuzzer's own default): a long
# regression input (a hostile size kept against a slow path) is replayed
# whole by --replay, but does not stretch every input the fuzzer makes.
fuzz_one() {
    local name=$1 seconds=$2 exe folder folders=() longest=4096 size
    exe=$(program "$name") || return 1
    mkdir -p "$build/fuzz-work/$name" "$build/fuzz-findings/$name"
    for folder in "$fuzz/corpus/$name" "$fuzz/regress/$name"; do
        [ ! -d "$folder" ] || folders+=("$folder")
    done
    if [ -d "$fuzz/corpus/$name" ]; then
        size=$(find "$fuzz/corpus/$name" -type f -printf '%s\n' | sort -n | tail -1)
        [ -z "$size" ] || [ "$size" -le "$longest" ] || longest=$size
    fi
    "$exe" "${rules[@]}" -max_len="$longest" -print_final_stats=1 -max_total_time="$seconds" \
        -artifact_prefix="$build/fuzz-findings/$name/" \
        "$build/fuzz-work/$name" "${folders[@]}"
}

# Runs every input once, each as its own run, so that a failure names its
# file. A regression folder must belong to a target.
replay_all() {
    local name exe log folder failed=()
    mkdir -p "$build/fuzz-findings"
    for folder in "$fuzz"/regress/*/; do
        [ -d "$folder" ] || continue
        name=$(basename "$folder")
        if ! grep -qx "$name" <<<"$targets"; then
            echo "fuzz: $folder belongs to no target (targets:" $targets")"
            failed+=("regress/$name")
        fi
    done
    for name in $targets; do
        log="$build/fuzz-findings/$name.replay.log"
        if ! exe=$(program "$name"); then
            failed+=("$name")
            continue
        fi
        local files
        mapfile -t files < <(inputs "$name")
        if [ ${#files[@]} -eq 0 ]; then
            echo "fuzz: $name has no seed in tools/fuzz/corpus/$name/"
            failed+=("$name")
        elif ! "$exe" "${rules[@]}" "${files[@]}" >"$log" 2>&1; then
            # From the input that failed on.
            awk '/^Running: / { text = "" } { text = text $0 "\n" } END { printf "%s", text }' "$log"
            echo "fuzz: replaying $name FAILED on $(grep '^Running: ' "$log" | tail -n 1 | cut -d' ' -f2-)"
            failed+=("$name")
        else
            echo "replayed $name: $(inputs "$name" | grep -c "/corpus/") seeds," \
                 "$(inputs "$name" | grep -c "/regress/" || true) regression inputs"
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "fuzz: replay failed for ${failed[*]}"
        return 1
    fi
}

# select_targets [TARGET...]: keeps only the named targets (all when none is
# named); an unknown name is refused.
select_targets() {
    [ $# -gt 0 ] || return 0
    local name
    for name in "$@"; do
        if ! grep -qx "$name" <<<"$targets"; then
            echo "fuzz: no target $name (targets:" $targets")" >&2
            exit 2
        fi
    done
    targets=$(printf '%s\n' "$@")
}

# fuzz_each SECONDS: every target, VH_JOBS of them at once (each fuzzer is
# one process on one core); a finding does not stop the rest. Each run starts
# from the seeds and regression inputs alone (its work folder is emptied), so
# that the figures of two runs compare. The reports of failed targets follow
# in the order of the targets once all have ended, then the table.
fuzz_each() {
    local seconds=$1 name log failed=() jobs=${VH_JOBS:-$(nproc)} stamp
    mkdir -p "$build/fuzz-findings"
    stamp="$build/fuzz-findings/.each-start"
    touch "$stamp"
    echo "fuzzing each target for $seconds s, $jobs at once"
    for name in $targets; do
        program "$name" >/dev/null || continue
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n || true
        done
        log="$build/fuzz-findings/$name.log"
        rm -f "$log.failed"
        rm -rf "$build/fuzz-work/$name"
        (fuzz_one "$name" "$seconds" >"$log" 2>&1 || touch "$log.failed") &
    done
    wait
    local rows=()
    for name in $targets; do
        if ! program "$name" >/dev/null; then
            failed+=("$name")
            continue
        fi
        log="$build/fuzz-findings/$name.log"
        local runs rate cov found
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
        cov=$(grep -o ' cov: [0-9]*' "$log" | tail -n 1 | tr -dc 0-9)
        found=$(find "$build/fuzz-findings/$name" -type f -newer "$stamp" 2>/dev/null | wc -l)
        rows+=("$(printf '%-12s %12s %10s %8s %9s' "$name" "${runs:--}" "${rate:--}" "${cov:--}" "$found")")
        if [ -e "$log.failed" ]; then
            cat "$log"
            echo "fuzz: $name FAILED; a finding's input is in $build/fuzz-findings/$name/"
            failed+=("$name")
        fi
    done
    echo
    echo "fuzzed each target for $seconds s, $jobs at once:"
    printf '%-12s %12s %10s %8s %9s\n' target executions "exec/s" coverage findings
    printf '%s\n' "${rows[@]}"
    if [ ${#failed[@]} -gt 0 ]; then
        echo "fuzz: findings or failures in ${failed[*]}"
        return 1
    fi
}

case "${1:-}" in
    --list)
        echo "$targets"
        ;;
    --replay)
        build_targets
        replay_all
        ;;
    --each)
        minutes=${2:?minutes}
        [ "$minutes" -ge 1 ] 2>/dev/null || { echo "MINUTES must be a whole number of at least 1"; exit 2; }
        shift 2
        select_targets "$@"
        build_targets
        fuzz_each $((minutes * 60))
        ;;
    --each-seconds)
        seconds=${2:?seconds}
        [ "$seconds" -ge 1 ] 2>/dev/null || { echo "SECONDS must be a whole number of at least 1"; exit 2; }
        shift 2
        select_targets "$@"
        build_targets
        fuzz_each "$seconds"
        ;;
    --short)
        seconds=${2:?seconds}
        build_targets
        status=0
        replay_all || status=1
        fuzz_each "$seconds" || status=1
        exit $status
        ;;
    ""|-*)
        sed -n '2,28p' "$0"
        exit 2
        ;;
    *)
        name=$1
        minutes=${2:-10}
        [ "$minutes" -ge 1 ] 2>/dev/null || { echo "MINUTES must be a whole number of at least 1"; exit 2; }
        grep -qx "$name" <<<"$targets" || { echo "unknown target $name; targets:" $targets; exit 2; }
        build_targets
        fuzz_one "$name" $((minutes * 60))
        ;;
esac
