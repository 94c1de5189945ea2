#!/usr/bin/env bash
# Builds the 64-bit client and runs Vh.exe under Wine, in a private X server
# unless VH_DISPLAY names one to show it on; then says what happened.
# Usage: tools/run.sh [client arguments...]   (as root on Debian 12)
#   The arguments go to Vh.exe unchanged. VH_BUILD_DIR: the build folder
#   (default build/ in the source tree); VH_JOBS: compile jobs at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
source "$root/tools/wine-env.sh"

build=${VH_BUILD_DIR:-$root/build}
vh_build_x86_64 "$root" "$build" Vh
echo "== starting Wine"
wine_env_start "$build/wineprefix"

echo "== running $build/x86_64/Vh.exe${*:+ $*}"
echo "The client has no window yet: it starts, sets up its data folder and its"
echo "threads, and ends by itself. There is nothing to see, and no login or world."
marker=$(mktemp "${TMPDIR:-/tmp}/vh-run.XXXXXX")
trap 'rm -f "$marker"; wine_env_stop' EXIT
start=$SECONDS
set +e
"$WINE64" "$build/x86_64/Vh.exe" "$@"
code=$?
set -e

echo "Vh.exe ended by itself after $((SECONDS - start)) s with exit code $code."
# A crash report goes to the client's data folder: the program's folder, or
# a folder inside the Wine prefix.
reports=$(find "$build/x86_64" "$WINEPREFIX/drive_c" -newer "$marker" -type f \
               \( -name Brennick.log -o -name Crash.dmp \) 2>/dev/null || true)
if [ -n "$reports" ]; then
    echo "It wrote a crash report:"
    echo "$reports" | sed 's/^/  /'
fi
if [ "$code" -eq 0 ]; then
    echo "That is all it does so far: it ran its start-up and shut-down and ended normally."
else
    echo "It failed: a normal run ends with exit code 0."
fi
exit $code
