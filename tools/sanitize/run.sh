#!/usr/bin/env bash
# The native sanitizer build's part of the test command: builds the OS-free
# modules with clang, AddressSanitizer and UndefinedBehaviorSanitizer, runs
# their unit tests, replays every seed and regression input of the fuzz
# targets and fuzzes each target briefly.
# Usage: tools/sanitize/run.sh [build folder] [seconds per target]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/sanitize}
seconds=${2:-15}
jobs=$(nproc)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S "$root/tools/sanitize" -B "$build" -G Ninja >/dev/null
echo "== building the native sanitizer build"
cmake --build "$build" -j "$jobs"
echo "== testing the native sanitizer build"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
echo "== fuzz targets: replaying every seed and regression input, then $seconds s each"
VH_SANITIZE_BUILD_DIR="$build" "$root/tools/fuzz.sh" --short "$seconds"
