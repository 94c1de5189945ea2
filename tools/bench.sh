#!/usr/bin/env bash
# Builds and runs the benchmark program under Wine; prints its figures.
# Usage: tools/bench.sh [benchmark name substrings...]
#        tools/bench.sh --portable [names...]   the same without the
#                                  processor-specific fast paths (ours and
#                                  libgcrypt's: its SHA instructions and assembly)
#        tools/bench.sh --native   the native comparisons with GMP,
#                                  libsquish and Detour (bench/native/run.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --native ]; then
    for p in libsquish-dev libgmp-dev imagemagick clang librecast-dev; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            { echo "bench: installing $p"; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null; }
    done
    exec "$root/bench/native/run.sh" "${VH_BUILD_DIR:-$root/build}/bench-native"
fi
"$root/tools/setup.sh"
source "$root/tools/wine/wine-env.sh"

build=${VH_BUILD_DIR:-$root/build}
vh_build_x86_64 "$root" "$build" vh_bench vh_bench_vendor vh_bench_store vh_bench_guild
# The compressor's corpus (tools/content/make_bench_corpus.py), made once.
[ -f "$build/bench-corpus/corpus.txt" ] || "$root/tools/content/make_bench_corpus.py" "$build/bench-corpus" >/dev/null ||
    echo "bench: the compressor corpus could not be made; generated data stands in" >&2
export VH_BENCH_CORPUS="$build/bench-corpus"
# The MP3 decoder's files (lame, as in its tests).
[ -f "$build/bench-mp3/done" ] || python3 "$root/tools/refs/make_mp3_test_files.py" --out "$build/bench-mp3" >/dev/null ||
    echo "bench: the MP3 files could not be made; the MP3 figures are skipped" >&2
export VH_BENCH_MP3="$build/bench-mp3"
# The sound content: categories for the sound update's figures.
python3 "$root/tools/content/gen_snd_content.py" --out "$build/bench-snd" ||
    echo "bench: the sound content could not be made; the sound update uses one category" >&2
export VH_BENCH_SND="$build/bench-snd"
wine_env_start "$build/wineprefix"
"$WINE64" "$build/x86_64/bench/vh_bench.exe" "$@"
# The vendor window's figures (a program of its own: it links the game UI).
"$WINE64" "$build/x86_64/bench/vh_bench_vendor.exe" "$@"
# The store frame's figures (a program of its own: it links the game UI).
"$WINE64" "$build/x86_64/bench/vh_bench_store.exe" "$@"
# The guild roster's figures (a program of its own: it links the game UI).
"$WINE64" "$build/x86_64/bench/vh_bench_guild.exe" "$@"
