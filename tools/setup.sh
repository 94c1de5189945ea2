#!/usr/bin/env bash
# Installs what building and testing the client needs on Debian 12, as root.
# Does nothing when everything is present. On a fresh machine this is about
# 320 packages with their dependencies and takes a few minutes; it prints how
# far it got every few seconds.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 xvfb xauth
          cmake ninja-build ccache googletest python3
          libgcrypt-mingw-w64-dev libz-mingw-w64-dev
          # The native sanitizer build and its fuzz targets (tools/sanitize).
          clang libclang-rt-14-dev llvm lld binutils
          # Image files written by standard tools read back (tools/checks/check_img_writes.py).
          imagemagick python3-pil
          # The clock sweep's reference areas (tools/refs/gen_gmclock_vectors.py).
          python3-shapely
          # The realm content's fonts and pictures (tools/realm/make_content.py; its sounds
          # are encoded by lame, below).
          fonts-dejavu-core
          # The bitmap font the built-in glyphs are made from (tools/tables/gen_fnt_default.py).
          xfonts-base
          # MP3 test files and their references (tools/refs/make_mp3_test_files.py), and
          # the reference decoder beside the native benchmark.
          lame mpg123 ffmpeg libmpg123-dev
          # The native benchmark's yardstick for the sound kit's mixer.
          libopenal-dev)
# The cross compilers take -fuse-ld=lld as their own linker's name with .lld
# after it; LLD reads MinGW's options when called under that name.
link_lld() {
    local target linker
    for target in x86_64-w64-mingw32 i686-w64-mingw32; do
        linker=/usr/bin/$target-ld.lld
        [ -e "$linker" ] || [ ! -x /usr/bin/ld.lld ] || ln -s ld.lld "$linker"
    done
}
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    link_lld
    echo "setup: every package is installed"
    exit 0
fi

echo "setup: installing ${missing[*]} and what they need"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp "${TMPDIR:-/tmp}/vh-setup.XXXXXX")
trap 'rm -f "$log"' EXIT
echo "setup: reading the package lists (apt-get update)"
if ! apt-get update -q >"$log" 2>&1; then
    cat "$log"
    echo "setup: apt-get update failed"
    exit 1
fi

# apt-get's own lines go to the log; what reaches the screen is one line at
# the start of each phase and then at most one every 10 seconds:
#   setup: 322 packages to install; need to get 412 MB
#   setup: downloaded 120 of 322 packages
#   setup: unpacked 40 of 322, set up 0
progress() {
    local line total=0 got=0 unpacked=0 configured=0 last=$SECONDS
    say() { echo "setup: $*"; last=$SECONDS; }
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        case $line in
            *" newly installed"*) total=${line#*upgraded, }; total=${total%% *} ;;
            "Need to get "*) line=${line#Need to get }; say "$total packages to install; need to get ${line%% of archives*}" ;;
            Get:*) got=$((got + 1)); [ $got -gt 1 ] && [ $((SECONDS - last)) -lt 10 ] || say "downloaded $got of $total packages" ;;
            "Unpacking "*) unpacked=$((unpacked + 1)); [ $unpacked -gt 1 ] && [ $((SECONDS - last)) -lt 10 ] || say "unpacked $unpacked of $total, set up $configured" ;;
            "Setting up "*) configured=$((configured + 1)); [ $((SECONDS - last)) -lt 10 ] || say "unpacked $unpacked of $total, set up $configured" ;;
        esac
    done
    [ $configured -eq 0 ] || say "set up $configured packages"
}
# wine64 without its recommends: never the 32-bit Wine, which cannot run here.
if ! apt-get install -y -q --no-install-recommends "${missing[@]}" 2>&1 | progress; then
    tail -n 40 "$log"
    echo "setup: apt-get install failed (its last lines are above)"
    exit 1
fi
link_lld
