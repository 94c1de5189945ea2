#!/usr/bin/env bash
# Runs the mission, party and comm clients' hostile scripts (tools/peers/
# gcpeer.py scripts 12, 42 and 56) against the client with the root and Game
# frames open for longer than the test command does: ROUNDS seeds from FIRST,
# each seed once per script.
# Usage: tools/peers/uigamehostile.sh [rounds] [first seed]   (default 5000, 1)
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run gc gcpeer.py VH_UI_GAME_HOSTILE game/ui/game_ui_game_live_tests.exe \
    UiGameLiveTest.HostileServerMessages "$@"
