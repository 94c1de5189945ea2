#!/usr/bin/env bash
# Runs the cinematic client against the test server's hostile cinematic
# messages (tools/peers/gcpeer.py, script 41 of tools/peers/cinepeer.py) for
# longer than the test command does: ROUNDS connections from seed FIRST.
# Usage: tools/peers/cinehostile.sh [rounds] [first seed]   (default 5000, 1)
# Needs the 64-bit build (tools/test.sh, or VH_BUILD_DIR) and Wine as
# tools/test.sh sets it up.
set -euo pipefail
if [ $# -gt 2 ] || [[ ! ${1:-5000} =~ ^[0-9]+$ ]] || [[ ! ${2:-1} =~ ^[0-9]+$ ]]; then
    echo "usage: $(basename "$0") [rounds] [first seed]   (whole numbers; default 5000, 1)" >&2
    exit 2
fi
rounds=${1:-5000}
first=${2:-1}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VH_BUILD_DIR:-$root/build}
source "$root/tools/wine-env.sh"
wine_env_start "$build/wineprefix"
env "VH_CINE_HOSTILE_ROUNDS=$rounds" "VH_CINE_HOSTILE_SEED=$first" \
    python3 "$root/tools/peers/withpeers.py" --peer "gc=$root/tools/peers/gcpeer.py" -- \
    "$WINE64" "$build/x86_64/game/cinematic/game_cinematic_live_tests.exe" \
    --gtest_color=no --gtest_filter=CineLiveTest.HostileMessagesAreLoggedAndTheClientPlaysOn
