#!/usr/bin/env bash
# Builds and runs the benchmark program under Wine; prints its figures.
# Usage: tools/bench.sh [benchmark name substrings...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
build=${VH_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build/x86_64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/x86_64" -j "$(nproc)" --target vh_bench
source "$root/tools/wine-env.sh"
wine_env_start "$build/wineprefix"
"$WINE64" "$build/x86_64/bench/vh_bench.exe" "$@"
