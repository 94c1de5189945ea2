#!/usr/bin/env bash
# Builds and runs the benchmark program under Wine; prints its figures.
# Usage: tools/bench.sh [benchmark name substrings...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
source "$root/tools/wine-env.sh"

build=${VH_BUILD_DIR:-$root/build}
vh_build_x86_64 "$root" "$build" vh_bench
wine_env_start "$build/wineprefix"
"$WINE64" "$build/x86_64/bench/vh_bench.exe" "$@"
