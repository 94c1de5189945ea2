#!/usr/bin/env bash
# Runs the auth server's random script (tools/peers/authpeer.py "random S")
# against the client with the root and Game frames and the chat open for
# longer than the test command does: ROUNDS seeds from FIRST, a connection
# per seed.
# Usage: tools/peers/uiauthhostile.sh [rounds] [first seed]   (default 5000, 1)
set -euo pipefail
source "$(dirname "$0")/hostile-run.sh"
hostile_run auth authpeer.py VH_UI_AUTH_HOSTILE game/ui/game_ui_auth_live_tests.exe \
    UiAuthLiveTest.HostileServerMessages "$@"
