#!/usr/bin/env bash
# Builds and runs the native benchmarks. First modular exponentiation beside
# GMP's mpz_powm; then the block-codec benchmark: our DXT1 and DXT5
# encoders beside libsquish's range fit and cluster fit, every result decoded
# by our decoder, on ImageMagick's built-in images scaled to 256 x 256 and a
# 512 x 512 plasma texture with a fixed seed.
# Then the MP3 decoder beside libmpg123, the sound kit's mixer beside OpenAL
# Soft, and the route search beside Detour (findPath and findStraightPath on
# a navmesh Recast builds from the same maze).
# Needs: cmake, ninja, a host C++ compiler, libsquish-dev, libgmp-dev,
# imagemagick, librecast-dev.
# Usage: bench/native/run.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench-native}
cmake -S "$root/bench/native" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j 4 | grep -E "error|warning" || true
"$build/vh_bench_bignum_native"
images=$build/images
mkdir -p "$images"
make_image() {  # name, ImageMagick arguments...
    local name=$1
    shift
    [ -f "$images/$name.rgba" ] || /usr/bin/convert "$@" -depth 8 "rgba:$images/$name.rgba"
}
make_image rose rose: -resize '256x256!' -alpha set
make_image logo logo: -resize '256x256!' -alpha set
make_image wizard wizard: -resize '256x256!' -alpha set
make_image granite granite: -resize '256x256!' -alpha set
make_image plasma -seed 4711 -size 512x512 plasma:fractal -alpha set
# A plasma whose alpha is another plasma's grey, for DXT5.
make_image plasma_alpha -seed 99 -size 512x512 plasma:fractal \
    \( -seed 5 -size 512x512 plasma:fractal -colorspace gray \) \
    -alpha off -compose copy-opacity -composite
"$build/vh_bench_dxt_native" \
    "rose:256:256:$images/rose.rgba" "logo:256:256:$images/logo.rgba" \
    "wizard:256:256:$images/wizard.rgba" "granite:256:256:$images/granite.rgba" \
    "plasma:512:512:$images/plasma.rgba" "plasma_alpha:512:512:$images/plasma_alpha.rgba"
# The MP3 decoder beside libmpg123 on files lame makes (Debian lame, mpg123,
# ffmpeg, libmpg123-dev; tools/setup.sh installs them).
[ -f "$build/mp3data/done" ] || python3 "$root/tools/refs/make_mp3_test_files.py" --out "$build/mp3data" >/dev/null
VH_BENCH_MP3="$build/mp3data" "$build/vh_bench_mp3_native"
# The sound kit's mixer beside OpenAL Soft's loopback device (Debian
# libopenal-dev; tools/setup.sh installs it).
"$build/vh_bench_kit_native"
# The route search beside Detour on the generated maze (Debian
# librecast-dev; tools/bench.sh --native installs it).
[ -f "$build/maps/maze_large.chunk" ] ||
    python3 "$root/tools/content/gen_pathmaze.py" --out "$build/maps" --names maze_large >/dev/null
VH_BENCH_MAPS="$build/maps" "$build/vh_bench_path_native"
