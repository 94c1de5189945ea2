#!/usr/bin/env bash
# Runs the character, account, item and gadget rows together against the test
# server's hostile messages (tools/peers/gcpeer.py, script 45) for longer than
# the test command does: ROUNDS connections from seed FIRST.
# Usage: tools/peers/sessionhostile.sh [rounds] [first seed]   (default 5000, 1)
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run gc gcpeer.py VH_SESSION_HOSTILE game/gadget/cli/game_gadget_cli_live_tests.exe \
    SessionLiveTest.HostileMessagesOfTheFourClients "$@"
