#!/usr/bin/env bash
# Runs the client's auth connection against the test auth server's random
# damage for longer than the test command does: ROUNDS connections from seed
# FIRST.
# Usage: tools/peers/authhostile.sh [rounds] [first seed]   (default 5000, 1)
# Needs the 64-bit build (tools/test.sh, or VH_BUILD_DIR) and Wine as
# tools/test.sh sets it up.
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run auth authpeer.py VH_AUTH_HOSTILE game/net/cli/game_net_cli_tests.exe GcAuthLiveTest.RandomlyDamagedAuthMessages "$@"
