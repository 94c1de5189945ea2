#!/usr/bin/env python3
"""The world map's satellite alpha patch read back with Pillow.

The exploration test wrote a DXT3 DDS patch of the satellite layer and the
explored cells it came from (mapcheck/alpha_patch.dds and .txt). Pillow
decodes the file; the alpha of every texel must be what the cells give: for
block (bx, by), cell (x / 4 + bx, y / 4 + by), the share of explored cells
among the four meeting at each corner of the cell, blended across the block
at 0, 1/4, 1/2 and 3/4, times 15 rounded down (0 when no cell of the 3 x 3
neighbourhood is explored), as DXT3's 4 bits (x 17 in 8 bits).

  check_map_alpha_patch.py DIR
  check_map_alpha_patch.py --run DIR -- PROGRAM ARGS...
"""
import math
import os
import subprocess
import sys

from PIL import Image


def expected(path):
    with open(path) as f:
        words = f.read().split()
    assert words[0] == "grid" and words[3] == "patch" and words[8] == "cells"
    width, height = int(words[1]), int(words[2])
    px, py, pw, ph = (int(w) for w in words[4:8])
    count = int(words[9])
    explored = set()
    for k in range(count):
        explored.add((int(words[10 + 2 * k]), int(words[11 + 2 * k])))

    def cell(x, y):
        return 1 if 0 <= x < width and 0 <= y < height and (x, y) in explored else 0

    alpha = [[0] * pw for _ in range(ph)]
    weights = (0.0, 0.25, 0.5, 0.75)
    for by in range(ph // 4):
        for bx in range(pw // 4):
            cx, cy = px // 4 + bx, py // 4 + by
            around = [[cell(cx - 1 + j, cy - 1 + i) for j in range(3)] for i in range(3)]
            if not any(any(r) for r in around):
                continue
            corner = lambda i, j: (around[i][j] + around[i][j + 1] + around[i + 1][j] + around[i + 1][j + 1]) / 4
            tl, tr, bl, br = corner(0, 0), corner(0, 1), corner(1, 0), corner(1, 1)
            for i in range(4):
                left = tl * (1 - weights[i]) + bl * weights[i]
                right = tr * (1 - weights[i]) + br * weights[i]
                for j in range(4):
                    a = left + (right - left) * weights[j]
                    alpha[4 * by + i][4 * bx + j] = min(15, math.floor(a * 15))
    return pw, ph, alpha


def check(folder):
    pw, ph, alpha = expected(os.path.join(folder, "alpha_patch.txt"))
    image = Image.open(os.path.join(folder, "alpha_patch.dds"))
    image.load()
    if image.size != (pw, ph):
        print("the patch is %s, expected %dx%d" % (image.size, pw, ph))
        return 1
    decoded = image.convert("RGBA").getchannel("A").load()
    wrong = [(x, y, decoded[x, y], alpha[y][x] * 17) for y in range(ph) for x in range(pw)
             if decoded[x, y] != alpha[y][x] * 17]
    shown = sum(1 for row in alpha for a in row if a)
    print("%dx%d patch, %d texels with alpha; %d differ" % (pw, ph, shown, len(wrong)))
    for x, y, got, want in wrong[:10]:
        print("  texel %d, %d: Pillow %d, the cells give %d" % (x, y, got, want))
    return 0 if not wrong and shown else 1


def main(argv):
    if argv[:1] == ["--run"]:
        run = subprocess.run(argv[argv.index("--") + 1:])
        if run.returncode:
            print("the test program failed (%d)" % run.returncode)
            return 1
        return check(argv[1])
    return check(argv[0])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
