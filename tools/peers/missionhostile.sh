#!/usr/bin/env bash
# Runs the mission protocol's server rows against the test server's hostile
# mission messages (tools/peers/gcpeer.py, script 12) for longer than the test
# command does: ROUNDS connections from seed FIRST.
# Usage: tools/peers/missionhostile.sh [rounds] [first seed]   (default 5000, 1)
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run gc gcpeer.py VH_MISSION_HOSTILE game/mission/game_mission_live_tests.exe \
    MissionLiveTest.HostileServerMessages "$@"
