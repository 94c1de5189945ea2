#!/usr/bin/env bash
# Runs the fuzz targets of the native sanitizer build (tools/sanitize).
#
#   tools/fuzz.sh TARGET [MINUTES]   fuzz one target (default 10 minutes)
#   tools/fuzz.sh --replay           run every seed and regression input once
#   tools/fuzz.sh --short SECONDS    replay, then fuzz each target SECONDS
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
# request or take more than 5 seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VH_SANITIZE_BUILD_DIR:-$root/build/sanitize}
fuzz="$root/tools/fuzz"
# The targets built (a target whose module is not yet part of the build has
# no program).
list_targets() {
    (cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//' | grep -vx make_seeds)
}
rules=(-timeout=5 -malloc_limit_mb=256 -rss_limit_mb=2048 -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# VH_FUZZ_NO_BUILD=1 takes the programs as built (for runs side by side).
build_targets() {
    if [ -n "${VH_FUZZ_NO_BUILD:-}" ]; then
        targets=$(list_targets)
        return
    fi
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root/tools/sanitize" -B "$build" -G Ninja >/dev/null
    fi
    cmake --build "$build" -j "$(nproc)" >/dev/null
    targets=$(list_targets)
}

# fuzz NAME SECONDS: fuzz one target; the seeds and regressions are read, new
# inputs are kept in the work folder.
fuzz_one() {
    local name=$1 seconds=$2
    mkdir -p "$build/fuzz-work/$name" "$build/fuzz-findings/$name" "$fuzz/regress/$name"
    "$build/fuzz/fuzz_$name" "${rules[@]}" -max_total_time="$seconds" \
        -artifact_prefix="$build/fuzz-findings/$name/" \
        "$build/fuzz-work/$name" "$fuzz/corpus/$name" "$fuzz/regress/$name"
}

replay_all() {
    local name log
    for name in $targets; do
        log="$build/fuzz-findings/$name.replay.log"
        mkdir -p "$build/fuzz-findings" "$fuzz/regress/$name"
        if ! "$build/fuzz/fuzz_$name" "${rules[@]}" -runs=0 "$fuzz/corpus/$name" "$fuzz/regress/$name" \
                >"$log" 2>&1; then
            cat "$log"
            echo "fuzz: replaying $name failed"
            exit 1
        fi
        echo "replayed $name: $(ls "$fuzz/corpus/$name" | wc -l) seeds, $(ls "$fuzz/regress/$name" | wc -l) regressions"
    done
}

case "${1:-}" in
    --list)
        build_targets
        echo "$targets"
        ;;
    --replay)
        build_targets
        replay_all
        ;;
    --short)
        seconds=${2:?seconds}
        build_targets
        replay_all
        for name in $targets; do
            echo "== fuzzing $name for $seconds s"
            log="$build/fuzz-findings/$name.log"
            mkdir -p "$build/fuzz-findings"
            if ! fuzz_one "$name" "$seconds" >"$log" 2>&1; then
                cat "$log"
                echo "fuzz: $name found a fault; the input is in $build/fuzz-findings/$name/"
                exit 1
            fi
            grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec" "$log" | tr '\n' ' '
            echo
        done
        ;;
    ""|-*)
        sed -n '2,18p' "$0"
        exit 2
        ;;
    *)
        name=$1
        minutes=${2:-10}
        [ "$minutes" -ge 1 ] 2>/dev/null || { echo "MINUTES must be a whole number of at least 1"; exit 2; }
        build_targets
        echo "$targets" | grep -qx "$name" || { echo "unknown target $name; targets:" $targets; exit 2; }
        fuzz_one "$name" $((minutes * 60))
        ;;
esac
