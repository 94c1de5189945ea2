#!/usr/bin/env python3
"""Generates engine/gr/img/img_mip_reference.inc: known answers for the mip
filters of engine/gr/img (ImgMipBuild), computed here from the filter rules
alone (nothing is taken from the C++ code).

Inputs come from the xorshift32 generator of gen_img_dxt_reference.py,
    x ^= x << 13; x ^= x >> 17; x ^= x << 5   (32 bits, seed given per row)
which the test repeats.

Uncompressed formats: level 0 of each chain holds one pixel per generator
word, taken in row order: the word masked to the pixel's bytes; then a
second word w picks the weight field (the alpha of the alpha-weighted
formats, bit 15 of ARGB 1555): w % 4 == 1 or 2 sets it to its largest value,
w % 4 == 3 clears it, 0 keeps it. Plain formats draw the second word too and
ignore it. The row holds the CRC-32 of levels 1 .. n-1, packed, one after
the other.

Block formats: level 0 is random blocks (whole generator words, blocks in
row order). The row gives the destination texels (ARGB 8888) of every
destination block of level 1, 16 a block in row order, blocks in row order.
Texels that lie beyond the level repeat the nearest texel inside (the
library's choice, so that they do not pull the encoder's endpoints). The
test encodes these texels with the library's encoder and compares the
blocks the filter wrote.

Usage: gen_img_mip_reference.py [--check] [output path]
"""

import os
import sys
import zlib

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "lib")]
import genlib
from gen_img_dxt_reference import Xorshift, alpha_values, color_palette

# Pixel formats by number, with bytes a pixel and their filter family.
ARGB_8888, XRGB_8888, ARGB_4444, ARGB_1555, RGB_888, RGB_565, RGB_555 = 0, 1, 2, 3, 4, 5, 6
AL_88, AL_44, AL_8, L_8, A_8 = 8, 9, 10, 11, 12
DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL = 15, 16, 17, 18, 19, 20, 21
NAMES = {ARGB_8888: 'ARGB_8888', XRGB_8888: 'XRGB_8888', ARGB_4444: 'ARGB_4444',
         ARGB_1555: 'ARGB_1555', RGB_888: 'RGB_888', RGB_565: 'RGB_565', RGB_555: 'RGB_555',
         AL_88: 'AL_88', AL_44: 'AL_44', AL_8: 'AL_8', L_8: 'L_8', A_8: 'A_8', DXT1: 'DXT1',
         DXT2: 'DXT2', DXT3: 'DXT3', DXT4: 'DXT4', DXT5: 'DXT5', DXTA: 'DXTA', DXTL: 'DXTL'}

# (bytes, weight field (shift, width) or None, channels [(shift, width)])
PIXEL = {
    ARGB_8888: (4, (24, 8), [(16, 8), (8, 8), (0, 8)]),
    XRGB_8888: (4, (24, 8), [(16, 8), (8, 8), (0, 8)]),
    ARGB_4444: (2, (12, 4), [(8, 4), (4, 4), (0, 4)]),
    ARGB_1555: (2, (15, 1), [(10, 5), (5, 5), (0, 5)]),
    RGB_888: (3, None, [(16, 8), (8, 8), (0, 8)]),
    RGB_565: (2, None, [(11, 5), (5, 6), (0, 5)]),
    RGB_555: (2, None, [(10, 5), (5, 5), (0, 5)]),
    AL_88: (2, (8, 8), [(0, 8)]),
    AL_44: (1, (4, 4), [(0, 4)]),
    AL_8: (1, None, [(0, 8)]),
    L_8: (1, None, [(0, 8)]),
    A_8: (1, None, [(0, 8)]),
}
# The weight field of the input generator: the plain formats' inputs keep
# their words as they are, bit 15 of RGB 555 included.
INPUT_WEIGHT = {f: w for f, (_, w, _) in PIXEL.items() if w}
BLOCK_BYTES = {DXT1: 8, DXT2: 16, DXT3: 16, DXT4: 16, DXT5: 16, DXTA: 8, DXTL: 16}

PIXEL_CHAINS = [(16, 8), (8, 1), (1, 8), (8, 2), (2, 16)]
BLOCK_LEVELS = [(16, 16), (4, 16), (8, 8), (4, 4), (2, 2), (16, 1), (1, 16), (2, 1), (8, 4)]


def field(v, f):
    return (v >> f[0]) & ((1 << f[1]) - 1)


# ---------------------------------------------------------------------------
# Filters of the uncompressed formats

def average(fmt, px):
    """One destination pixel from its n source pixels (2 or 4)."""
    n = len(px)
    _, weight, channels = PIXEL[fmt]
    if fmt == ARGB_1555:
        bits = [p >> 15 for p in px]
        if len(set(bits)) == 1:
            out = bits[0] << 15
            for c in channels:
                out |= ((sum(field(p, c) for p in px) + n // 2) // n) << c[0]
            return out
        if n == 2:
            return px[0] if bits[0] else px[1]
        opaque = [p for p in px if p >> 15]
        out = (1 << 15) if len(opaque) >= 2 else 0
        for c in channels:
            out |= (sum(field(p, c) for p in opaque) // len(opaque)) << c[0]
        return out
    if weight is None:
        out = 0
        for c in channels:
            out |= ((sum(field(p, c) for p in px) + n // 2) // n) << c[0]
        return out
    alphas = [field(p, weight) for p in px]
    if len(set(alphas)) == 1:
        out = alphas[0] << weight[0]
        for c in channels:
            out |= ((sum(field(p, c) for p in px) + n // 2) // n) << c[0]
        return out
    s = sum(alphas)
    out = (s // n) << weight[0]
    for c in channels:
        out |= (sum(field(p, c) * a for p, a in zip(px, alphas)) // s) << c[0]
    return out


def shrink(fmt, img, w, h):
    """The next level of a w x h level (a list of rows)."""
    nw, nh = max(w // 2, 1), max(h // 2, 1)
    assert w == 1 or w % 2 == 0
    assert h == 1 or h % 2 == 0
    out = []
    for y in range(nh):
        row = []
        for x in range(nw):
            if nw < w and nh < h:
                px = [img[2 * y][2 * x], img[2 * y][2 * x + 1], img[2 * y + 1][2 * x],
                      img[2 * y + 1][2 * x + 1]]
            elif nw < w:
                px = [img[y][2 * x], img[y][2 * x + 1]]
            else:
                px = [img[2 * y][x], img[2 * y + 1][x]]
            row.append(average(fmt, px))
        out.append(row)
    return out, nw, nh


def pixel_input(fmt, rng, w, h):
    nbytes = PIXEL[fmt][0]
    img = []
    for _ in range(h):
        row = []
        for _ in range(w):
            v = rng.next() & ((1 << (8 * nbytes)) - 1)
            pick = rng.next() % 4
            weight = INPUT_WEIGHT.get(fmt)
            if weight and pick in (1, 2):
                v |= ((1 << weight[1]) - 1) << weight[0]
            elif weight and pick == 3:
                v &= ~(((1 << weight[1]) - 1) << weight[0])
            row.append(v)
        img.append(row)
    return img


def chain_crc(fmt, w, h, seed):
    nbytes = PIXEL[fmt][0]
    img = pixel_input(fmt, Xorshift(seed), w, h)
    data = b''
    while w > 1 or h > 1:
        img, w, h = shrink(fmt, img, w, h)
        for row in img:
            for v in row:
                data += v.to_bytes(nbytes, 'little')
    return zlib.crc32(data) & 0xFFFFFFFF


# ---------------------------------------------------------------------------
# Filters of the block formats

def split(p):
    return [p >> 24, (p >> 16) & 255, (p >> 8) & 255, p & 255]


def join(c):
    return c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3]


def decode(fmt, data):
    """16 texels [a, r, g, b] of one block as the filters read it."""
    if fmt == DXT1:
        cb = data[0:8]
    elif fmt == DXTA:
        cb = None
    else:
        cb = data[8:16]
    if cb is None:
        px = [[255, 0, 0, 0] for _ in range(16)]
    else:
        e0 = int.from_bytes(cb[0:2], 'little')
        e1 = int.from_bytes(cb[2:4], 'little')
        idx = int.from_bytes(cb[4:8], 'little')
        pal = color_palette(e0, e1, fmt == DXT1)
        px = [[pal[(idx >> (2 * i)) & 3][0]] + list(pal[(idx >> (2 * i)) & 3][1])
              for i in range(16)]
    if fmt in (DXT2, DXT3):
        bits = int.from_bytes(data[0:8], 'little')
        for i in range(16):
            px[i][0] = ((bits >> (4 * i)) & 15) * 17
    elif fmt != DXT1:
        vals = alpha_values(data[0], data[1])
        codes = int.from_bytes(data[2:8], 'little')
        for i in range(16):
            px[i][0] = vals[(codes >> (3 * i)) & 7]
    if fmt in (DXT2, DXT4):
        for p in px:
            if p[0]:
                p[1:] = [min(255, c * 255 // p[0]) for c in p[1:]]
    return [join(p) for p in px]


def average_texels(fmt, px):
    n = len(px)
    cs = [split(p) for p in px]
    if fmt == DXT1:
        alphas = [c[0] for c in cs]
        if len(set(alphas)) == 1:
            return join([alphas[0]] + [(sum(c[k] for c in cs) + n // 2) // n for k in (1, 2, 3)])
        opaque = [c for c in cs if c[0] > 0]
        if n == 2:
            return join(opaque[0])
        a = 255 if len(opaque) >= 2 else 0
        return join([a] + [sum(c[k] for c in opaque) // len(opaque) for k in (1, 2, 3)])
    if fmt == DXTA:
        return join([(sum(c[0] for c in cs) + n // 2) // n, 0, 0, 0])
    if fmt == DXTL:
        return join([(sum(c[k] for c in cs) + n // 2) // n for k in range(4)])
    alphas = [c[0] for c in cs]
    if len(set(alphas)) == 1:
        return join([alphas[0]] + [(sum(c[k] for c in cs) + n // 2) // n for k in (1, 2, 3)])
    s = sum(alphas)
    return join([s // n] + [sum(c[k] * c[0] for c in cs) // s for k in (1, 2, 3)])


def block_level(fmt, w, h, seed):
    """Level 1's texels for a random level 0 of w x h."""
    rng = Xorshift(seed)
    nbytes = BLOCK_BYTES[fmt]
    cols, rows = (w + 3) // 4, (h + 3) // 4
    blocks = []
    for _ in range(rows):
        row = []
        for _ in range(cols):
            data = b''.join(rng.next().to_bytes(4, 'little') for _ in range(nbytes // 4))
            row.append(decode(fmt, data))
        blocks.append(row)

    def texel(x, y):
        return blocks[y // 4][x // 4][4 * (y % 4) + x % 4]

    nw, nh = max(w // 2, 1), max(h // 2, 1)
    out = []
    for by in range((nh + 3) // 4):
        for bx in range((nw + 3) // 4):
            block = []
            for ty in range(4):
                for tx in range(4):
                    x = min(4 * bx + tx, nw - 1)
                    y = min(4 * by + ty, nh - 1)
                    if nw < w and nh < h:
                        px = [texel(2 * x, 2 * y), texel(2 * x + 1, 2 * y),
                              texel(2 * x, 2 * y + 1), texel(2 * x + 1, 2 * y + 1)]
                    elif nw < w:
                        px = [texel(2 * x, y), texel(2 * x + 1, y)]
                    else:
                        px = [texel(x, 2 * y), texel(x, 2 * y + 1)]
                    block.append(average_texels(fmt, px))
            out += block
    return out


def self_check():
    """The filters' own known answers, asserted before anything is written."""
    assert average(ARGB_8888, [0xFF0A0A0A, 0xFF0B0B0B, 0xFF0B0B0B, 0xFF0B0B0B]) == 0xFF0B0B0B
    assert average(ARGB_8888, [0xFFC80000, 0, 0, 0]) == 0x3FC80000
    # ARGB 1555: one opaque pixel gives its colour, transparent; two give
    # their average rounded down, opaque.
    assert average(ARGB_1555, [0x8000 | 9 << 10, 0, 0, 0]) == 9 << 10
    assert average(ARGB_1555, [0x8000 | 9 << 10, 0x8000 | 4 << 10, 0, 0]) == 0x8000 | 6 << 10
    assert average(RGB_555, [0xFFFF] * 4) == 0x7FFF
    # DXT2 (64, 64, 64) at alpha 128 reads as 127.
    assert 64 * 255 // 128 == 127


def build():
    self_check()
    pixel_rows = []
    for fmt in sorted(PIXEL):
        for i, (w, h) in enumerate(PIXEL_CHAINS):
            seed = 0x3000 + fmt * 16 + i
            pixel_rows.append((fmt, w, h, seed, chain_crc(fmt, w, h, seed)))
    block_rows = []
    texels = []
    for fmt in sorted(BLOCK_BYTES):
        for i, (w, h) in enumerate(BLOCK_LEVELS):
            seed = 0x4000 + fmt * 16 + i
            t = block_level(fmt, w, h, seed)
            block_rows.append((fmt, w, h, seed, len(texels), len(t) // 16))
            texels += t
    return pixel_rows, block_rows, texels


def render(pixel_rows, block_rows, texels):
    out = ['// Generated by tools/refs/gen_img_mip_reference.py; do not edit.', '']
    out.append('// Format, level 0 width and height, generator seed, CRC-32 of levels 1 .. n-1.')
    out.append('static const ImgMipChainRow s_imgMipChainRows[] = {')
    for f, w, h, s, c in pixel_rows:
        out.append('    {GR_FORMAT_%s, %d, %d, 0x%X, 0x%08X},' % (NAMES[f], w, h, s, c))
    out += ['};', '']
    out.append('// Format, level 0 width and height, generator seed, first texel of level 1')
    out.append('// in s_imgMipBlockTexels, blocks of level 1.')
    out.append('static const ImgMipBlockRow s_imgMipBlockRows[] = {')
    for f, w, h, s, first, count in block_rows:
        out.append('    {GR_FORMAT_%s, %d, %d, 0x%X, %d, %d},' % (NAMES[f], w, h, s, first, count))
    out += ['};', '']
    out.append('static const uint32_t s_imgMipBlockTexels[] = {')
    for i in range(0, len(texels), 8):
        out.append('    ' + ' '.join('0x%08X,' % v for v in texels[i:i + 8]))
    out += ['};']
    return '\n'.join(out) + '\n'


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = args[0] if args else os.path.join(root, 'engine', 'gr', 'img', 'img_mip_reference.inc')
    return genlib.emit(path, render(*build()), check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
