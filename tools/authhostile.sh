#!/usr/bin/env bash
# Runs the client's auth connection against the test auth server's random
# damage for longer than the test command does: ROUNDS connections from seed
# FIRST.
# Usage: tools/authhostile.sh [rounds] [first seed]   (default 5000, 1)
# Needs the 64-bit build (tools/test.sh, or VH_BUILD_DIR) and Wine as
# tools/test.sh sets it up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VH_BUILD_DIR:-$root/build}
rounds=${1:-5000}
first=${2:-1}
source "$root/tools/wine-env.sh"
wine_env_start "$build/wineprefix"
env VH_AUTH_HOSTILE_ROUNDS="$rounds" VH_AUTH_HOSTILE_SEED="$first" \
    python3 "$root/tools/peers/withpeers.py" --peer auth="$root/tools/peers/authpeer.py" -- \
    "$WINE64" "$build/x86_64/game/net/cli/game_net_cli_tests.exe" \
    --gtest_color=no --gtest_filter=GcAuthLiveTest.RandomlyDamagedAuthMessages
