#!/usr/bin/env bash
# Runs the cinematic client against the test server's hostile
# cinematic messages (tools/peers/gcpeer.py, script 44 of tools/peers/cinepeer.py) for longer than the test
# command does: ROUNDS connections from seed FIRST.
# Usage: tools/peers/cinehostile.sh [rounds] [first seed]   (default 5000, 1)
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run gc gcpeer.py VH_CINE_HOSTILE game/cinematic/game_cinematic_live_tests.exe \
    CineLiveTest.HostileMessagesAreLoggedAndTheClientPlaysOn "$@"
