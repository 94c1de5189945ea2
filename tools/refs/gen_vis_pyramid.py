#!/usr/bin/env python3
"""Random level-0 rows of the map visibility grid and their coarser levels.

Written independently of the client: each coarse bit is the OR of the 2 x 2
block of finer bits below it. Output (little-endian u32 words): for each of
three seeds, level 0 (400 rows x 13 words), then levels 1..4 (200 x 7,
100 x 4, 50 x 2, 25 x 1 words).

Usage: gen_vis_pyramid.py OUTPUT, or --check.
"""
import random
import struct
import sys

SIZES = [400, 200, 100, 50, 25]


def words(n):
    return (n + 31) // 32


def pack(bits, n):
    out = []
    for row in bits:
        for w in range(words(n)):
            v = 0
            for b in range(32):
                c = 32 * w + b
                if c < n and row[c]:
                    v |= 1 << b
            out.append(v)
    return out


def build():
    out = bytearray()
    for seed, density in ((1, 0.5), (2, 0.02), (3, 0.97)):
        rng = random.Random(seed)
        level = [[1 if rng.random() < density else 0 for _ in range(400)] for _ in range(400)]
        for n in SIZES:
            if n != 400:
                level = [[level[2 * r][2 * c] | level[2 * r][2 * c + 1] | level[2 * r + 1][2 * c] |
                          level[2 * r + 1][2 * c + 1] for c in range(n)] for r in range(n)]
            for v in pack(level, n):
                out += struct.pack('<I', v)
    return bytes(out)


def main():
    # The output is made at build time and committed nowhere: --check (the
    # generators' test) only asks that two runs agree, and writes nothing.
    if sys.argv[1:] == ['--check']:
        same = build() == build()
        print('gen_vis_pyramid: ' + ('the same on every run' if same else 'runs differ'))
        return 0 if same else 1
    if len(sys.argv) != 2:
        print('usage: gen_vis_pyramid.py OUTPUT | --check', file=sys.stderr)
        return 2
    with open(sys.argv[1], 'wb') as f:
        f.write(build())
    return 0


if __name__ == '__main__':
    sys.exit(main())
