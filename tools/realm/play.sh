#!/usr/bin/env bash
# Runs a built client against the test realm as a player's installation
# runs it: the realm's servers (realm.py) with content made by
# make_content.py, the client installed in a folder of its own with the
# install recorded in the registry of a Wine prefix of its own, its file
# servers found by name, its log written as it goes; then says what
# happened. tools/run.sh builds the client and runs this; the screen test
# (realm_screen_test.py) runs it on a built client.
# Usage: tools/realm/play.sh BUILD [client arguments...]   (as root)
#   BUILD: the build folder: BUILD/x86_64/Vh.exe and its login client
#   library; the realm's files go to BUILD/realm (content, install folder,
#   Wine prefix, logs).
#   VH_REALM_DIR: the realm's folder in place of BUILD/realm;
#   VH_REALM_CONTENT: a content folder make_content.py wrote (else it is
#   made in the realm's folder);
#   VH_DISPLAY: an X server to show the client on (else a private one);
#   VH_RUN_SECONDS: how long the window stays up in the private X server
#   (default 20); VH_SCREENSHOT=FILE: a PNG of the client's window just
#   before it is closed; VH_SHOT_CHECK=COMMAND: with VH_SCREENSHOT, the
#   window's picture is taken every second and COMMAND FILE run on it; the
#   first that it passes (exit code 0) ends the wait (VH_RUN_SECONDS is
#   then the limit); VH_LOGIN=1: types the test account's password into the login screen
#   once the window is up (then Return), as a player would; with it
#   VH_PLAY=1 clicks the character selection's Play button VH_PLAY_DELAY
#   seconds (default 8) later;
#   VH_REALM_FRESH=1: an empty data archive, as on a new installation's
#   first start (the start-up download then fetches the whole realm);
#   VH_REALM_UPDATE=0: the realm announces the client's own build, and no
#   self-update runs.
#
# The self-update: the realm announces a newer build of the client
# (tools/realm/newer_build.py: the same program with the next program file
# id stamped in it, signed with the project's test key), so the client
# downloads it, checks its signature, installs it in its own place and
# starts it, and the new build goes on to the login screen. The client
# checks program files with the key its build was given (tools/run.sh
# builds it with the test key); a build without the test key gets it from
# the install's "ProgramKey" setting, beside the install record.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: play.sh BUILD [client arguments...]}
shift
build=$(cd "$build" && pwd)
source "$root/tools/wine/wine-env.sh"
py=/usr/bin/python3
[ -x "$py" ] || py=python3

program=$build/x86_64/Vh.exe
dll=$(find -H "$build/x86_64" -name DaDerevUvuvev.dll -path '*cli/win32*' | head -n 1)
if [ ! -f "$program" ] || [ -z "$dll" ]; then
    echo "play.sh: no built client in $build/x86_64 (Vh.exe and the login client library)" >&2
    exit 1
fi
realm=${VH_REALM_DIR:-$build/realm}
content=${VH_REALM_CONTENT:-$realm/content}
install=$realm/install
realm_log=$realm/realm.log
client_log=$realm/client.log
state=$realm/state.json
mkdir -p "$content" "$install"
# One run at a time in a realm folder: a second one waits for the first
# (they would share its installation, archive and Wine prefix).
# The lock's descriptor is closed in everything started below (9>&-): a
# process that outlives this run (a Wine server left by a killed run) would
# hold the lock and make every later run wait for ever.
exec 9>"$realm/.play-lock"
if ! flock -n 9; then
    echo "== another run uses $realm; waiting for it"
    flock 9
fi
rm -f "$state"

# The realm's own Wine prefix: its registry holds the installation, which
# the tests of the install layer in the build's shared prefix make and
# delete. A new one starts as a copy of a ready shared prefix (a minute of
# Wine's set-up saved); else wine_env_start makes it.
prefix=$realm/wineprefix
if [ ! -e "$prefix/.vh-prefix" ] && [ "$(cat "$build/wineprefix/.vh-prefix" 2>/dev/null)" = "$VH_PREFIX_VERSION" ]; then
    rm -rf "$prefix.tmp"
    cp -a "$build/wineprefix" "$prefix.tmp"
    rm -f "$prefix.tmp/.vh-desktop-ready"
    rm -rf "$prefix"
    mv "$prefix.tmp" "$prefix"
fi

marker=$(mktemp "${TMPDIR:-/tmp}/vh-play.XXXXXX")
realm_pid=
stop_realm() {
    if [ -n "$realm_pid" ]; then
        kill -TERM "$realm_pid" 2>/dev/null || true
        wait "$realm_pid" 2>/dev/null || true
        realm_pid=
    fi
}
trap 'rm -f "$marker"; stop_realm' EXIT
if [ -z "${VH_REALM_CONTENT:-}" ]; then
    echo "== making the realm's content in $content"
    "$py" "$root/tools/realm/make_content.py" "$content"
fi
program_args=()
if [ "${VH_REALM_UPDATE:-1}" != 0 ]; then
    newer_id=$("$py" "$root/tools/realm/newer_build.py" "$program" "$realm/newer.bin")
    echo "== the realm offers a newer build: program file $newer_id, signed with the test key"
    program_args=(--program "$realm/newer.bin")
fi
# The key the client checks program files with: its build's, when that is
# the test key; else the install's setting.
test_key=$root/tools/peers/program_test_key.hex
if "$py" -c 'import sys
key = bytes.fromhex("".join(open(sys.argv[1]).read().split()))
sys.exit(0 if key in open(sys.argv[2], "rb").read() else 1)' "$test_key" "$program"; then
    echo "== the client's build holds the test key"
    key_setting=-
else
    echo "== the client's build lacks the test key: the install's ProgramKey setting gives it"
    key_setting=\"$(tr -d ' \r\n' <"$test_key")\"
fi
# The realm's servers start while Wine does.
echo "== starting the test realm (its log: $realm_log)"
"$py" "$root/tools/realm/realm.py" --content "$content" --portal-dll "$dll" --state "$state" \
    "${program_args[@]}" >"$realm_log" 2>&1 9>&- &
realm_pid=$!
echo "== starting Wine"
wine_env_start "$prefix" 9>&-
trap 'rm -f "$marker"; stop_realm; wine_env_stop' EXIT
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
field() {
    "$py" -c 'import json, sys
v = json.load(open(sys.argv[1]))[sys.argv[2]]
print("\n".join(v) if isinstance(v, list) else v)' "$state" "$1"
}
mapfile -t realm_args < <(field client_args)
domain=$(field domain)

# The installation: the program in its folder, and what the installer
# records in the registry: where the program is (so that it runs as the
# installed game, not as the installer), where it came from, and the
# deployment's base domain of the server names.
echo "== installing the client in $install"
cp -f "$program" "$install/Vh.exe"
if [ "${VH_REALM_FRESH:-0}" != 0 ]; then
    rm -f "$install/Vh.dat"
fi
# One registry file, imported as an installer's records would be written.
to_windows() { printf 'Z:%s' "${1//\//\\}"; }
reg_string() { local p; p=$(to_windows "$1"); printf '%s' "${p//\\/\\\\}"; }
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Brennick\\Varnholt]\r\n'
    printf '"Path"="%s"\r\n' "$(reg_string "$install/Vh.exe")"
    printf '"Src"="%s"\r\n' "$(reg_string "$program")"
    printf '"NetworkDomain"="%s"\r\n' "$domain"
    printf '"ProgramKey"=%s\r\n' "$key_setting"
} >"$realm/install.reg"
if ! "$WINE64" reg import "$(to_windows "$realm/install.reg")" </dev/null >/dev/null 2>&1; then
    echo "The install could not be recorded in the registry."
    exit 1
fi

# The client finds its file servers by host name: a hosts file of its own
# leads those names to the realm, in a mount namespace that only the
# client's process sees (nothing on the machine changes).
launch=()
hosts=$realm/hosts
{ cat /etc/hosts; field hosts; } >"$hosts"
if unshare --mount --propagation private true 2>/dev/null; then
    launch=(unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$hosts")
else
    echo "(no mount namespace here: the client cannot find the realm's file servers)"
fi

echo "== running $install/Vh.exe ${realm_args[*]}${*:+ $*}"
echo "   (its log, as it goes: $client_log)"
start=$SECONDS
set +e
# The log reaches the debugger's output; Wine's debugstr channel prints it.
WINEDEBUG=-all,+debugstr "${launch[@]}" "$WINE64" "$install/Vh.exe" "${realm_args[@]}" "$@" \
    2>"$client_log" 9>&- &
first_client=$!
client=$first_client
# The client's processes: the one started here and, after a self-update,
# the copies it starts (Vh.tmp, then the new Vh.exe), which are not this
# shell's children: the Vh processes in the client's mount namespace.
own_ns=$(readlink /proc/$$/ns/mnt)
client_ns=
live_client() {
    local pid ns attempt
    if kill -0 "$client" 2>/dev/null; then
        if [ -z "$client_ns" ]; then
            ns=$(readlink "/proc/$client/ns/mnt" 2>/dev/null || true)
            [ -n "$ns" ] && [ "$ns" != "$own_ns" ] && client_ns=$ns
        fi
        return 0
    fi
    [ -n "$client_ns" ] || return 1
    # The hand-over takes a moment: the next copy may not have started yet.
    for attempt in $(seq 0 30); do
        [ "$attempt" = 0 ] || sleep 0.1
        for pid in $(pgrep -f 'Vh\.(exe|tmp)' 2>/dev/null || true); do
            if [ "$(readlink "/proc/$pid/ns/mnt" 2>/dev/null || true)" = "$client_ns" ]; then
                [ "$client" != "$first_client" ] || echo "== the client handed over to its new build"
                client=$pid
                return 0
            fi
        done
    done
    return 1
}
if [ "${VH_LOGIN:-0}" != 0 ]; then
    password=$(field password)
    # The download step's window (512 x 360) comes first; the login screen
    # is in the game's window that follows it.
    game_window=
    for _ in $(seq 300); do
        live_client || break
        size=$(timeout 20 "$py" "$root/tools/wine/xwindow.py" geometry Varnholt 2>/dev/null | cut -d' ' -f3,4)
        if [ -n "$size" ] && [ "$size" != "512 360" ]; then
            game_window=1
            break
        fi
        sleep 1
    done
    if [ -n "$game_window" ]; then
        sleep "${VH_LOGIN_DELAY:-5}"
        echo "== typing the test account's password into the login screen"
        "$py" "$root/tools/wine/xwindow.py" type Varnholt "$password\n" || echo "(could not type)"
        if [ "${VH_PLAY:-0}" != 0 ]; then
            sleep "${VH_PLAY_DELAY:-8}"
            echo "== clicking Play on the character selection"
            "$py" "$root/tools/wine/xwindow.py" click Varnholt 948 738 || echo "(could not click)"
        fi
    else
        echo "(no client window to type into)"
    fi
fi
# The awaited picture: taken and checked once a second.
# Not while the download step's window (512 x 360, also titled "Varnholt")
# is up: it goes away at the end of the step, and a window that goes away
# while it is read can hold the reader up.
shot_passes() {
    local size
    size=$(timeout 20 "$py" "$root/tools/wine/xwindow.py" geometry Varnholt 2>/dev/null | cut -d' ' -f3,4)
    [ -n "$size" ] && [ "$size" != "512 360" ] &&
        timeout 40 "$py" "$root/tools/wine/xwindow.py" shot Varnholt "$VH_SCREENSHOT" >/dev/null 2>&1 &&
        $VH_SHOT_CHECK "$VH_SCREENSHOT" >/dev/null 2>&1
}
if [ -z "${VH_DISPLAY:-}" ]; then
    # Nobody sees the private X server: close the window after a while as a
    # player's click on its close box would (the window manager's request,
    # not a kill), unless the client has ended by itself (say with -exit).
    seconds=${VH_RUN_SECONDS:-20}
    echo "(closing its window after $seconds s; VH_RUN_SECONDS changes that, VH_DISPLAY shows it)"
    shot_taken=
    for tenth in $(seq "$((seconds * 10))"); do
        live_client || break
        if [ -n "${VH_SHOT_CHECK:-}" ] && [ -n "${VH_SCREENSHOT:-}" ] && [ $((tenth % 10)) = 0 ] &&
            shot_passes; then
            echo "== the awaited picture after $((SECONDS - start)) s: $VH_SCREENSHOT"
            shot_taken=1
            break
        fi
        sleep 0.1
    done
    live_client || true
    vh_close_client "$client" "$py" "$root" "$([ -z "$shot_taken" ] && echo 1 || echo 0)"
fi
wait "$first_client"
code=$?
# A client that handed over: its last copy's end is the run's.
while live_client; do
    sleep 0.2
done
set -e
stop_realm
echo "What the realm's servers saw:"
grep -v '^realm: ' "$realm_log" | sed 's/^/  /' || echo "  (nothing)"
# The file ids the client asked for that the realm's content lacks (the
# file server's "not held" lines), each once.
missing=$(sed -n 's/.*fcpeer: request for file \([0-9]*\) .*: not held$/\1/p' "$realm_log" | sort -un | paste -sd ' ' -)
echo "Files the client asked for that the realm does not hold: ${missing:-none}"
echo "The client's log: $client_log"
if grep -q "OsPatchFinish: .* is the new build, started" "$client_log"; then
    echo "The client updated itself to the realm's newer build:"
    grep -oE 'Vh [a-z]+: (Download step: (fetching program file|program file [0-9]+ verified|the new build goes|this build is the current one)|OsPatchFinish: )[^"]*' \
        "$client_log" | sed 's/\\n$//; s/^/  /' || true
fi

vh_report_client "$code" "$((SECONDS - start))" "$marker" "$install"
exit $code
