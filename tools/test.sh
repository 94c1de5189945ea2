#!/usr/bin/env bash
# The test command. Builds the client and its tests for 64-bit and 32-bit
# Windows (warnings fail the build) and runs every test of the 64-bit build
# under Wine; then the native sanitizer build of the OS-free modules runs
# their tests, replays the fuzz corpora and regression inputs and fuzzes each
# target briefly (tools/sanitize/run.sh). The sanitizer build runs beside the
# Windows stages, on the time those leave a core idle.
#
# Every stage runs even when an earlier one failed; the command ends with a
# summary of all stages and fails when any of them failed.
#
# Usage: tools/test.sh   (as root on Debian 12; installs what it lacks)
#   VH_BUILD_DIR     build folder (default: build/ in the source tree)
#   VH_JOBS          compile and test jobs at once (default: every core)
#   VH_FUZZ_SECONDS  fuzzing time per fuzz target (default: 4)
#   VH_DISPLAY       an X server to use in place of a private Xvfb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/stages.sh"
source "$root/tools/wine/wine-env.sh"
build=${VH_BUILD_DIR:-$root/build}
fuzz_seconds=${VH_FUZZ_SECONDS:-4}
stage_init
# Python leaves no __pycache__ folders in the clone.
export PYTHONDONTWRITEBYTECODE=1

stage "install what is missing" "$root/tools/setup.sh"

# The native sanitizer build needs nothing of the Windows stages: it runs
# beside them at the lowest priority, so that it takes what they leave idle
# (the waits of the tests under Wine, links, configure steps) and slows them
# hardly at all. Its output comes after the Windows stages', then its tests
# and the fuzzing run alone.
mkdir -p "$build"
sanitize_log=$build/sanitize-build.log
# A session of its own, so that an interrupted test command stops all of it.
# Where the kernel groups each session's processes for scheduling (autogroup),
# the group's own priority is lowered too: the nice value alone would count
# only within the group.
setsid sh -c 'echo 19 >/proc/self/autogroup 2>/dev/null; exec nice -n 19 "$@"' sh \
    "$root/tools/sanitize/run.sh" --build-only "$build/sanitize" >"$sanitize_log" 2>&1 &
sanitize_pid=$!
sanitize_stop() {
    [ -z "$sanitize_pid" ] || kill -- -"$sanitize_pid" 2>/dev/null || true
}
trap sanitize_stop EXIT
trap 'exit 130' INT TERM

# The 64-bit build with the options the run and bench commands use too
# (tools/wine/wine-env.sh), so that each finds the other's objects built.
build_x86_64() {
    cmake -S "$root" -B "$build/x86_64" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    echo "$VH_JOBS jobs at once"
    # -k 0: everything that compiles is built, and every error is shown.
    cmake --build "$build/x86_64" -j "$VH_JOBS" -- -k 0
}
# The 32-bit build proves that the product compiles and links: the client and
# its login library, with no debug information. Its test programs could run
# nowhere here.
build_i686() {
    cmake -S "$root" -B "$build/i686" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_DEBUG_INFO=none >/dev/null
    echo "$VH_JOBS jobs at once"
    cmake --build "$build/i686" -j "$VH_JOBS" --target Vh vh_portal_dll vh_artistry_dll -- -k 0
}
stage "build x86_64" build_x86_64
stage "build i686" build_i686
vh_objects x86_64 "$build/x86_64"
vh_objects i686 "$build/i686"

if ! stage_passed "build x86_64"; then
    # Its programs would be missing or stale.
    stage_skip "tests of x86_64 under Wine" "the x86_64 build failed"
else
    echo
    echo "== start Wine and an X server ($(date +%H:%M:%S))"
    wine_start=$SECONDS
    if wine_env_start "$build/wineprefix"; then
        trap 'sanitize_stop; wine_env_stop' EXIT
        stage_done "start Wine and an X server" "$wine_start"
        stage "tests of x86_64 under Wine" \
            vh_ctest "Wine" "$build/x86_64" --output-on-failure --no-tests=error -j "$VH_JOBS"
        wine_env_stop
    else
        stage_fail "start Wine and an X server"
        stage_skip "tests of x86_64 under Wine" "Wine did not start"
    fi
fi

echo
echo "== the native sanitizer build, beside the Windows stages ($(date +%H:%M:%S))"
wait "$sanitize_pid" || true
sanitize_pid=
cat "$sanitize_log"
"$root/tools/sanitize/run.sh" --after-build "$build/sanitize" "$fuzz_seconds" || true

stage_finish
