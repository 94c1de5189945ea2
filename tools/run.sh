#!/usr/bin/env bash
# Builds the 64-bit client and runs Vh.exe under Wine, in a private X server
# unless VH_DISPLAY names one to show it on; then says what happened.
# Usage: tools/run.sh [client arguments...]   (as root on Debian 12)
#   The arguments go to Vh.exe unchanged. VH_BUILD_DIR: the build folder
#   (default build/ in the source tree); VH_JOBS: compile jobs at once;
#   VH_RUN_SECONDS: how long the window stays up in the private X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
source "$root/tools/wine-env.sh"

build=${VH_BUILD_DIR:-$root/build}
vh_build_x86_64 "$root" "$build" Vh
echo "== starting Wine"
wine_env_start "$build/wineprefix"

echo "== running $build/x86_64/Vh.exe${*:+ $*}"
echo "The client starts its services and its window with the root frame; there"
echo "is no login or world yet, so the window stays empty until it is closed."
marker=$(mktemp "${TMPDIR:-/tmp}/vh-run.XXXXXX")
trap 'rm -f "$marker"; wine_env_stop' EXIT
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
    if kill -0 "$client" 2>/dev/null; then
        echo "== closing the client's window"
        python3 "$root/tools/xclose.py" Varnholt || echo "(no window to close)"
        for _ in $(seq 600); do
            kill -0 "$client" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$client" 2>/dev/null; then
            echo "== the client did not end within 60 s of the close: stopping it"
            "$WINE64" taskkill /f /im Vh.exe >/dev/null 2>&1 || kill "$client"
        fi
    fi
fi
wait "$client"
code=$?
set -e

echo "Vh.exe ended after $((SECONDS - start)) s with exit code $code."
# A crash report goes to the client's data folder: the program's folder, or
# a folder inside the Wine prefix.
reports=$(find "$build/x86_64" "$WINEPREFIX/drive_c" -newer "$marker" -type f \
               \( -name Brennick.log -o -name Crash.dmp \) 2>/dev/null || true)
if [ -n "$reports" ]; then
    echo "It wrote a crash report:"
    echo "$reports" | sed 's/^/  /'
fi
if [ "$code" -eq 0 ]; then
    echo "That is all it does so far: it ran its start-up, its window and its shut-down and ended normally."
else
    echo "It failed: a normal run ends with exit code 0."
fi
exit $code
