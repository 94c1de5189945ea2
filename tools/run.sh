#!/usr/bin/env bash
# Builds the 64-bit client and runs Vh.exe under Wine, in a private X server
# unless VH_DISPLAY names one to show it on. Arguments go to the client.
# Usage: tools/run.sh [client arguments...]   (as root on Debian 12)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
source "$root/tools/wine-env.sh"

build=${VH_BUILD_DIR:-$root/build}
vh_build_x86_64 "$root" "$build" Vh
wine_env_start "$build/wineprefix"
[ -z "${VH_DISPLAY:-}" ] || export DISPLAY=$VH_DISPLAY
set +e
"$WINE64" "$build/x86_64/Vh.exe" "$@"
code=$?
set -e
echo "Vh.exe exited with code $code"
exit $code
