#!/usr/bin/env bash
# The native sanitizer build's part of the test command: builds the OS-free
# modules with clang, AddressSanitizer and UndefinedBehaviorSanitizer, runs
# their unit tests, replays every seed and regression input of the fuzz
# targets and fuzzes each target briefly. Each stage runs even when an
# earlier one failed (those that need the build are skipped without it); a
# summary of all stages ends the command, which fails when any stage failed.
# Usage: tools/sanitize/run.sh [--build-only|--after-build] [build folder]
#                              [seconds per target]
#   (default: build/sanitize, 4 s; 0 skips the fuzzing after the replay;
#   VH_JOBS as in tools/test.sh). --build-only stops after the build;
#   --after-build runs the rest on a build that an earlier --build-only with
#   the same VH_STAGE_FILE made (the test command builds while the Windows
#   stages run).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/lib/stages.sh"
mode=all
case ${1:-} in
    --build-only) mode=build; shift ;;
    --after-build) mode=rest; shift ;;
esac
build=${1:-$root/build/sanitize}
seconds=${2:-4}
VH_JOBS=${VH_JOBS:-$(nproc)}
stage_init

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export VH_SANITIZE_BUILD_DIR=$build

build_native() {
    echo "$VH_JOBS jobs at once"
    cmake -S "$root/tools/sanitize" -B "$build" -G Ninja >/dev/null
    cmake --build "$build" -j "$VH_JOBS" -- -k 0
}
if [ "$mode" != rest ]; then
    stage "native sanitizer build" build_native
    vh_objects sanitize "$build"
fi
if [ "$mode" = build ]; then
    stage_finish
    exit
fi

if stage_passed "native sanitizer build"; then
    stage "tests of the native sanitizer build" \
        vh_ctest "native" "$build" --output-on-failure --no-tests=error -j "$VH_JOBS"
    # The programs as just built.
    export VH_FUZZ_NO_BUILD=1
    stage "fuzz targets: every seed and regression input" "$root/tools/fuzz/fuzz.sh" --replay
    # The fuzzer reads 0 seconds as no limit at all.
    if [ "$seconds" -gt 0 ]; then
        stage "fuzz targets: $seconds s each" "$root/tools/fuzz/fuzz.sh" --each-seconds "$seconds"
    else
        stage_skip "fuzz targets: $seconds s each" "0 seconds asked"
    fi
else
    for name in "tests of the native sanitizer build" \
                "fuzz targets: every seed and regression input" "fuzz targets: $seconds s each"; do
        stage_skip "$name" "the native sanitizer build failed"
    done
fi

stage_finish
