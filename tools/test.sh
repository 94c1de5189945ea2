#!/usr/bin/env bash
# Builds the client and its tests for 64-bit and 32-bit Windows and runs every
# test of the 64-bit build under Wine; then the native sanitizer build of the
# OS-free modules runs their tests and fuzz targets (tools/sanitize/run.sh).
# Warnings fail the build.
# Usage: tools/test.sh   (as root on Debian 12; installs what it lacks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"

build=${VH_BUILD_DIR:-$root/build}
jobs=$(nproc)
for arch in x86_64 i686; do
    # The 32-bit build is only compiled and linked: no debug information.
    debug=ON; [ "$arch" = i686 ] && debug=OFF
    cmake -S "$root" -B "$build/$arch" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_DEBUG_INFO=$debug >/dev/null
    echo "== building $arch"
    cmake --build "$build/$arch" -j "$jobs"
done

source "$root/tools/wine-env.sh"
wine_env_start "$build/wineprefix"
echo "== testing x86_64 under Wine"
ctest --test-dir "$build/x86_64" --output-on-failure -j "$jobs"

"$root/tools/sanitize/run.sh" "$build/sanitize" 8
