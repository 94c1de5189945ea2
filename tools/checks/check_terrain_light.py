#!/usr/bin/env python3
"""Reads back the chunk light maps the terrain light test wrote: for each
level L (0 .. 3), light<L>.in (33 x 33 corner intensities, row by row; the
272 x 272-bit shadow image, rows of 34 bytes, bit 7 leftmost; the 128-byte
full-shadow mask, 4 bytes a cell row, bit 7 - x % 8 of byte 4 y + x / 8) and
light<L>.dxt5 (level 0 of the light map, (256 >> L) square).

The light map is decoded with Pillow. Its alpha is the darkness: 255 minus
the lit value of the texel. Here the lit value is worked out in floating
point from the description: n = 8 >> L texels a cell side; texel (i, j) of
cell (x, y) lies at (i / n, j / n) in the cell, whose two triangles (split
from the top-right to the bottom-left corner) are planes through their
corners' intensities; the shadow bits around the texel, weighted by the
level's kernel, darken it in proportion; a cell of the full-shadow mask is
0. Every texel must be within the 7-step quantisation of its block (the
block's spread / 14) plus two steps of integer rounding.

The low-resolution chunk textures' blocks: lores.blocks holds cases of 56
bytes, three DXT3 source blocks (base, layer 1, layer 2) and the DXT1 block
the terrain made of them. All are decoded with Pillow; here the layers are
laid over the base in order, each texel taking layer x a + below x (1 - a)
with a its 4-bit alpha / 15 (a clear layer leaves the texel alone), in
floating point. A DXT1 block holds four colours on a line at thirds, so a
texel of a blend lies up to a sixth of the line's spread from one of them,
the encoder's integer keys move it by up to one more third, and 5:6:5
rounding adds a step: every channel of every texel must lie within half the
spread of its block's blend in that channel plus 9.

Usage: check_terrain_light.py FOLDER
"""

import io
import os
import sys

from PIL import Image

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
from ddslib import write_dds  # noqa: E402

SHADOW_STRIDE = 34


def shadow_bit(image, x, y, u, v):
    col, row = 8 * (x + 1) + u, 8 * (y + 1) + v
    return image[row * SHADOW_STRIDE + col // 8] >> (7 - col % 8) & 1


def shadow_fraction(image, x, y, n, i, j):
    if n == 8:
        k = {-1: 1, 0: 2, 1: 1}
        w = sum(k[du] * k[dv] * shadow_bit(image, x, y, i + du, j + dv)
                for du in (-1, 0, 1) for dv in (-1, 0, 1))
        return w / 16
    if n == 4:
        k = {-2: 1, -1: 1, 0: 2, 1: 2, 2: 1, 3: 1}
        w = sum(k[du] * k[dv] * shadow_bit(image, x, y, 2 * i + du, 2 * j + dv)
                for du in range(-2, 4) for dv in range(-2, 4))
        return w / 64
    step = 8 // n
    w = sum(shadow_bit(image, x, y, step * i + du, step * j + dv)
            for du in range(step) for dv in range(step))
    return w / (step * step)


def lit(intensity, image, mask, n, x, y, i, j):
    if mask[4 * y + x // 8] >> (7 - x % 8) & 1:
        return 0.0
    a, b = intensity[y][x], intensity[y][x + 1]
    c, d = intensity[y + 1][x], intensity[y + 1][x + 1]
    s, t = i / n, j / n
    if s + t <= 1:
        value = a + s * (b - a) + t * (c - a)
    else:
        value = d - (1 - s) * (d - c) - (1 - t) * (d - b)
    return value * (1 - shadow_fraction(image, x, y, n, i, j))


def check(folder, level):
    n, size = 8 >> level, 256 >> level
    with open(os.path.join(folder, 'light%d.in' % level), 'rb') as f:
        data = f.read()
    assert len(data) == 33 * 33 + 9248 + 128, 'input size %d' % len(data)
    intensity = [list(data[33 * r:33 * r + 33]) for r in range(33)]
    image, mask = data[1089:1089 + 9248], data[1089 + 9248:]
    with open(os.path.join(folder, 'light%d.dxt5' % level), 'rb') as f:
        blocks = f.read()
    assert len(blocks) == size * size, 'light map size %d' % len(blocks)
    alpha = Image.open(io.BytesIO(write_dds(19, (size, size), [blocks]))).convert('RGBA').getchannel('A')
    want = [[255 - lit(intensity, image, mask, n, tx // n, ty // n, tx % n, ty % n)
             for tx in range(size)] for ty in range(size)]
    worst, failures = 0.0, 0
    for by in range(0, size, 4):
        for bx in range(0, size, 4):
            values = [want[by + r][bx + c] for r in range(4) for c in range(4)]
            tolerance = (max(values) - min(values)) / 14 + 2
            for r in range(4):
                for c in range(4):
                    err = abs(alpha.getpixel((bx + c, by + r)) - want[by + r][bx + c])
                    worst = max(worst, err - tolerance)
                    if err > tolerance:
                        failures += 1
                        if failures <= 5:
                            print('level %d texel (%d, %d): alpha %d, want %.2f (tolerance %.2f)' % (
                                level, bx + c, by + r, alpha.getpixel((bx + c, by + r)),
                                want[by + r][bx + c], tolerance))
    return failures


def decode_row(fmt, blocks):
    """The texels of 4 x 4 blocks laid in one row, decoded by Pillow: a list
    per block of 16 (r, g, b, a), row by row."""
    n = len(blocks)
    image = Image.open(io.BytesIO(write_dds(fmt, (4 * n, 4), [b''.join(blocks)]))).convert('RGBA')
    return [[image.getpixel((4 * k + p % 4, p // 4)) for p in range(16)] for k in range(n)]


def check_lores(folder):
    with open(os.path.join(folder, 'lores.blocks'), 'rb') as f:
        data = f.read()
    assert data and len(data) % 56 == 0, 'lores.blocks size %d' % len(data)
    cases = [data[i:i + 56] for i in range(0, len(data), 56)]
    sources = [decode_row(17, [c[16 * k:16 * k + 16] for c in cases]) for k in range(3)]
    made = decode_row(15, [c[48:56] for c in cases])
    failures = 0
    for k in range(len(cases)):
        blend = [list(map(float, t[:3])) for t in sources[0][k]]
        for layer in (1, 2):
            for p in range(16):
                a = sources[layer][k][p][3] / 255
                blend[p] = [a * sources[layer][k][p][ch] + (1 - a) * blend[p][ch] for ch in range(3)]
        for ch in range(3):
            values = [blend[p][ch] for p in range(16)]
            tolerance = (max(values) - min(values)) / 2 + 9
            for p in range(16):
                got = made[k][p][ch]
                if abs(got - values[p]) > tolerance:
                    failures += 1
                    if failures <= 5:
                        print('low-resolution case %d texel %d channel %d: %d, want %.2f (tolerance %.2f)' % (
                            k, p, ch, got, values[p], tolerance))
        if any(made[k][p][3] != 255 for p in range(16)):
            failures += 1
            print('low-resolution case %d: a texel is not opaque' % k)
    return failures, len(cases)


def main():
    folder = sys.argv[1]
    failures = sum(check(folder, level) for level in range(4))
    lores_failures, cases = check_lores(folder)
    if failures or lores_failures:
        print('%d texels off, %d low-resolution texels off' % (failures, lores_failures))
        return 1
    print('light maps of levels 0-3 match; %d low-resolution blocks match' % cases)
    return 0


if __name__ == '__main__':
    sys.exit(main())
