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

Usage: check_terrain_light.py FOLDER
"""

import io
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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


def main():
    folder = sys.argv[1]
    failures = sum(check(folder, level) for level in range(4))
    if failures:
        print('%d texels off' % failures)
        return 1
    print('light maps of levels 0-3 match')
    return 0


if __name__ == '__main__':
    sys.exit(main())
