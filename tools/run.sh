#!/usr/bin/env bash
# Builds the 64-bit client and runs Vh.exe under Wine against the test realm
# (tools/realm/realm.py: local portal, auth, file and game servers with
# generated content and a test account), in a private X server unless
# VH_DISPLAY names one to show it on; then says what happened.
# Usage: tools/run.sh [client arguments...]   (as root on Debian 12)
#   The arguments go to Vh.exe after those that point it at the realm.
#   VH_REALM=0: the bare client, no realm. VH_BUILD_DIR: the build folder
#   (default build/ in the source tree); VH_JOBS: compile jobs at once;
#   VH_RUN_SECONDS: how long the window stays up in the private X server;
#   VH_SCREENSHOT=FILE: a PNG of the client's window just before it is
#   closed; VH_LOGIN=1: types the test account's password into the login
#   screen once the window is up (then Return), as a player would.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
source "$root/tools/wine-env.sh"

build=${VH_BUILD_DIR:-$root/build}
use_realm=${VH_REALM:-1}
if [ "$use_realm" = 0 ]; then
    vh_build_x86_64 "$root" "$build" Vh
else
    vh_build_x86_64 "$root" "$build" Vh vh_portal_dll
fi
echo "== starting Wine"
wine_env_start "$build/wineprefix"

marker=$(mktemp "${TMPDIR:-/tmp}/vh-run.XXXXXX")
realm_pid=
stop_realm() {
    if [ -n "$realm_pid" ]; then
        kill -TERM "$realm_pid" 2>/dev/null || true
        wait "$realm_pid" 2>/dev/null || true
        realm_pid=
    fi
}
trap 'rm -f "$marker"; stop_realm; wine_env_stop' EXIT

launch=()
realm_args=()
if [ "$use_realm" != 0 ]; then
    content=$build/realm/content
    realm_log=$build/realm/realm.log
    state=$build/realm/state.json
    mkdir -p "$content"
    rm -f "$state"
    if [ -f "$root/tools/realm/make_content.py" ]; then
        echo "== making the realm's content in $content"
        python3 "$root/tools/realm/make_content.py" "$content"
    else
        echo "== no content generator yet: the realm serves the login client alone"
        echo '{"manifest": 0, "program": 0, "files": []}' >"$content/content.json"
    fi
    dll=$(find "$build/x86_64" -name DaDerevUvuvev.dll -path '*cli/win32*' | head -n 1)
    echo "== starting the test realm (its log: $realm_log)"
    python3 "$root/tools/realm/realm.py" --content "$content" ${dll:+--portal-dll "$dll"} \
        --state "$state" >"$realm_log" 2>&1 &
    realm_pid=$!
    for _ in $(seq 600); do
        [ -f "$state" ] && break
        kill -0 "$realm_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -f "$state" ]; then
        cat "$realm_log"
        echo "The test realm did not start."
        exit 1
    fi
    sed -n '/^realm: account/,/^realm: client arguments/p' "$realm_log"
    mapfile -t realm_args < <(python3 -c 'import json, sys
print("\n".join(json.load(open(sys.argv[1]))["client_args"]))' "$state")
    # The client finds its file servers by host name: a hosts file of its
    # own leads those names to the realm, in a mount namespace that only
    # the client's process sees.
    hosts=$build/realm/hosts
    { cat /etc/hosts; python3 -c 'import json, sys
print("\n".join(json.load(open(sys.argv[1]))["hosts"]))' "$state"; } >"$hosts"
    if unshare --mount --propagation private true 2>/dev/null; then
        launch=(unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$hosts")
    else
        echo "(no mount namespace here: the client cannot find the realm's file servers)"
    fi
fi

echo "== running $build/x86_64/Vh.exe${realm_args[*]:+ ${realm_args[*]}}${*:+ $*}"
if [ "$use_realm" = 0 ]; then
    echo "The client starts its services and its window with the root frame; with"
    echo "no servers it has no content, so the window stays empty until it is closed."
fi
start=$SECONDS
set +e
"${launch[@]}" "$WINE64" "$build/x86_64/Vh.exe" "${realm_args[@]}" "$@" &
client=$!
if [ "${VH_LOGIN:-0}" != 0 ] && [ "$use_realm" != 0 ]; then
    password=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["password"])' "$state")
    if python3 "$root/tools/xwindow.py" wait Varnholt 120; then
        sleep "${VH_LOGIN_DELAY:-5}"
        echo "== typing the test account's password into the login screen"
        python3 "$root/tools/xwindow.py" type Varnholt "$password\n" || echo "(could not type)"
    else
        echo "(no client window to type into)"
    fi
fi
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
    if kill -0 "$client" 2>/dev/null && [ -n "${VH_SCREENSHOT:-}" ]; then
        if python3 "$root/tools/xwindow.py" shot Varnholt "$VH_SCREENSHOT"; then
            echo "== saved the client's window in $VH_SCREENSHOT"
        else
            echo "(no screenshot: the client has no window)"
        fi
    fi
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
if [ -n "$realm_pid" ]; then
    stop_realm
    echo "What the realm's servers saw:"
    grep -v '^realm: ' "$realm_log" | sed 's/^/  /' || echo "  (nothing)"
fi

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
    echo "It ran its start-up, its window and its shut-down and ended normally."
else
    echo "It failed: a normal run ends with exit code 0."
fi
exit $code
