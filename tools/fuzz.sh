#!/usr/bin/env bash
# Runs the fuzz targets of the native sanitizer build (tools/sanitize).
#
#   tools/fuzz.sh TARGET [MINUTES]   fuzz one target (default 10 minutes)
#   tools/fuzz.sh --replay           run every seed and regression input once
#   tools/fuzz.sh --each SECONDS     fuzz each target SECONDS
#   tools/fuzz.sh --short SECONDS    --replay, then --each SECONDS
#   tools/fuzz.sh --list             the targets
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
root=$(cd "$(dirname "$0")/.." && pwd)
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
# new inputs are kept in the work folder.
fuzz_one() {
    local name=$1 seconds=$2 exe folder folders=()
    exe=$(program "$name") || return 1
    mkdir -p "$build/fuzz-work/$name" "$build/fuzz-findings/$name"
    for folder in "$fuzz/corpus/$name" "$fuzz/regress/$name"; do
        [ ! -d "$folder" ] || folders+=("$folder")
    done
    "$exe" "${rules[@]}" -print_final_stats=1 -max_total_time="$seconds" \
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

# fuzz_each SECONDS: every target, VH_JOBS of them at once (each fuzzer is
# one process on one core); a finding does not stop the rest. The targets'
# reports follow in the order of the targets once all have ended.
fuzz_each() {
    local seconds=$1 name log failed=() jobs=${VH_JOBS:-$(nproc)}
    mkdir -p "$build/fuzz-findings"
    echo "fuzzing each target for $seconds s, $jobs at once"
    for name in $targets; do
        program "$name" >/dev/null || continue
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n || true
        done
        log="$build/fuzz-findings/$name.log"
        rm -f "$log.failed"
        (fuzz_one "$name" "$seconds" >"$log" 2>&1 || touch "$log.failed") &
    done
    wait
    for name in $targets; do
        if ! program "$name" >/dev/null; then
            failed+=("$name")
            continue
        fi
        log="$build/fuzz-findings/$name.log"
        if [ -e "$log.failed" ]; then
            cat "$log"
            echo "fuzz: $name FAILED; a finding's input is in $build/fuzz-findings/$name/"
            failed+=("$name")
            continue
        fi
        echo "fuzzed $name for $seconds s:" \
             "$(grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec" "$log" | tr '\n' ' ')"
    done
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
        seconds=${2:?seconds}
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
        sed -n '2,23p' "$0"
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
