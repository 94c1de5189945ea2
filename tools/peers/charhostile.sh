#!/usr/bin/env bash
# Runs the character protocol's server rows against the test server's hostile
# character messages (tools/peers/gcpeer.py, script 9) for longer than the test
# command does: ROUNDS connections from seed FIRST.
# Usage: tools/peers/charhostile.sh [rounds] [first seed]   (default 5000, 1)
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run gc gcpeer.py VH_CHAR_HOSTILE game/char/game_char_tests.exe \
    CharMsgLiveTest.HostileServerMessages "$@"
