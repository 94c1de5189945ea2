#!/usr/bin/env bash
# Runs the party protocol's server rows against the test server's hostile
# party messages (tools/peers/gcpeer.py, script 42) for longer than the test
# command does: ROUNDS connections from seed FIRST.
# Usage: tools/peers/partyhostile.sh [rounds] [first seed]   (default 5000, 1)
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run gc gcpeer.py VH_PARTY_HOSTILE game/party/game_party_live_tests.exe \
    PartyLiveTest.HostileServerMessages "$@"
