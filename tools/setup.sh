#!/usr/bin/env bash
# Installs what building and testing the client needs on Debian 12, as root.
# Does nothing when everything is present.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 xvfb xauth
          cmake ninja-build ccache googletest python3
          libgcrypt-mingw-w64-dev libz-mingw-w64-dev
          # The native sanitizer build and its fuzz targets (tools/sanitize).
          clang libclang-rt-14-dev llvm binutils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # wine64 without its recommends: never the 32-bit Wine, which cannot run here.
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
