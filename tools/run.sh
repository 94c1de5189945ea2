#!/usr/bin/env bash
# Builds the 64-bit client and runs Vh.exe under Wine against the test realm
# (tools/realm/realm.py: local portal, auth, file and game servers with
# generated content and a test account) as a player's installation runs it
# (tools/realm/play.sh), in a private X server unless VH_DISPLAY names one
# to show it on; then says what happened.
# Usage: tools/run.sh [client arguments...]   (as root on Debian 12)
#   The arguments go to Vh.exe after those that point it at the realm.
#   VH_REALM=0: the bare client, no realm. VH_BUILD_DIR: the build folder
#   (default build/ in the source tree); VH_JOBS: compile jobs at once;
#   VH_RUN_SECONDS: how long the window stays up in the private X server;
#   VH_SCREENSHOT=FILE: a PNG of the client's window just before it is
#   closed; VH_LOGIN=1: types the test account's password into the
#   login screen once the window is up (then Return), as a player would;
#   VH_REALM_FRESH=1: start with an empty data archive, as a new
#   installation does; VH_REALM_UPDATE=0: no self-update (the realm
#   otherwise offers a newer build once a run, which the client downloads,
#   checks, installs and starts). The client's log goes to
#   build/realm/client.log.
#   With the realm the client is built with the project's test key as its
#   program key (tools/peers/program_test_key.hex; the configure setting
#   VH_PROGRAM_KEY_FILE stays in the build folder until set otherwise).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
source "$root/tools/wine/wine-env.sh"

build=${VH_BUILD_DIR:-$root/build}
use_realm=${VH_REALM:-1}
if [ "$use_realm" != 0 ]; then
    VH_PROGRAM_KEY_FILE=${VH_PROGRAM_KEY_FILE:-$root/tools/peers/program_test_key.hex} \
        vh_build_x86_64 "$root" "$build" Vh vh_portal_dll
    exec "$root/tools/realm/play.sh" "$build" "$@"
fi
vh_build_x86_64 "$root" "$build" Vh
echo "== starting Wine"
wine_env_start "$build/wineprefix"

marker=$(mktemp "${TMPDIR:-/tmp}/vh-run.XXXXXX")
trap 'rm -f "$marker"; wine_env_stop' EXIT

echo "== running $build/x86_64/Vh.exe${*:+ $*}"
echo "The client starts its services and its window with the root frame; with"
echo "no servers it has no content, so the window stays empty until it is closed."
start=$SECONDS
set +e
"$WINE64" "$build/x86_64/Vh.exe" "$@" &
client=$!
if [ -z "${VH_DISPLAY:-}" ]; then
    # Nobody sees the private X server: close the window after a while as a
    # player's click on its close box would (the window manager's request,
    # not a kill), unless the client has ended by itself (say with -exit).
    seconds=${VH_RUN_SECONDS:-20}
    echo "(closing its window after $seconds s; VH_RUN_SECONDS changes that, VH_DISPLAY shows it)"
    for _ in $(seq "$((seconds * 10))"); do
        kill -0 "$client" 2>/dev/null || break
        sleep 0.1
    done
    vh_close_client "$client" python3 "$root"
fi
wait "$client"
code=$?
set -e

vh_report_client "$code" "$((SECONDS - start))" "$marker" "$build/x86_64"
exit $code
