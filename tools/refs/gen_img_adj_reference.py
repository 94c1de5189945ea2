#!/usr/bin/env python3
"""Generates engine/gr/img/img_adj_reference.inc: known answers for the
colour adjustment of engine/gr/img (ImgAdjMatrix* and ImgAdjApplyMatrix),
computed here from the adjustment rules alone (nothing is taken from the
C++ code).

Matrices: each case is a list of builder steps applied to the identity (or
a matrix given outright); every float is rounded to 32 bits where the rules
store one, products of the multiply are summed in double precision, left to
right, then rounded. The row holds the 12 floats' bit patterns.

Application: 16 x 4 images of 5 levels (16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1)
in every adjusted format, the levels' bytes drawn from the xorshift32
generator of gen_img_dxt_reference.py (one word per 4 bytes, levels one
after the other, seed per row), adjusted by each matrix. The fixed-point
values are the floats times 65536 truncated toward zero and the sums are
exact (the library forms them in 64 bits); each output channel is the sum
clamped to 0 .. 0xFFFFFF and shifted right by 16. The row holds the CRC-32
of all levels after the adjustment.

Usage: gen_img_adj_reference.py [--check] [output path]
"""

import math
import os
import struct
import sys
import zlib

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "lib")]
import genlib
from gen_img_dxt_reference import DXTL, Xorshift, decode, encode

ARGB_8888, XRGB_8888, ARGB_4444, ARGB_1555, RGB_888, RGB_565, RGB_555 = 0, 1, 2, 3, 4, 5, 6
AL_88, AL_44, AL_8, L_8 = 8, 9, 10, 11
DXT1, DXT2, DXT3, DXT4, DXT5 = 15, 16, 17, 18, 19
NAMES = {ARGB_8888: 'ARGB_8888', XRGB_8888: 'XRGB_8888', ARGB_4444: 'ARGB_4444',
         ARGB_1555: 'ARGB_1555', RGB_888: 'RGB_888', RGB_565: 'RGB_565', RGB_555: 'RGB_555',
         AL_88: 'AL_88', AL_44: 'AL_44', AL_8: 'AL_8', L_8: 'L_8', DXT1: 'DXT1', DXT2: 'DXT2',
         DXT3: 'DXT3', DXT4: 'DXT4', DXT5: 'DXT5', DXTL: 'DXTL'}
FORMATS = sorted(NAMES)
BYTES = {ARGB_8888: 4, XRGB_8888: 4, ARGB_4444: 2, ARGB_1555: 2, RGB_888: 3, RGB_565: 2,
         RGB_555: 2, AL_88: 2, AL_44: 1, AL_8: 1, L_8: 1}
LEVEL_DIMS = [(16, 4), (8, 2), (4, 1), (2, 1), (1, 1)]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def f32_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


# ---------------------------------------------------------------------------
# Matrices: [[b0, b1, b2, off], [g...], [r...]]

def identity():
    return [[1.0 if k == j else 0.0 for j in range(4)] for k in range(3)]


def multiply(a, m):
    out = []
    for k in range(3):
        row = []
        for j in range(4):
            s = a[k][0] * m[0][j] + a[k][1] * m[1][j] + a[k][2] * m[2][j]
            if j == 3:
                s += a[k][3]
            row.append(f32(s))
        out.append(row)
    return out


def diagonal(d, o):
    return [[d[k] if j == k else (o[k] if j == 3 else 0.0) for j in range(4)] for k in range(3)]


def brightness_rgb(m, blue, green, red, contrast):
    c = f32(contrast)
    offs = [f32(f32(f32(f32(2 * f32(v)) + 1) - c) * 128) for v in (blue, green, red)]
    return multiply(diagonal([c, c, c], offs), m)


def scale_rgb(m, blue, green, red):
    return multiply(diagonal([f32(blue), f32(green), f32(red)], [0.0] * 3), m)


TO_CHROMA = [[f32(v) for v in row] for row in
             [[0.707107, 0, -0.707107, 0], [-0.408248, 0.816497, -0.408248, 0],
              [0.57735, 0.57735, 0.57735, 0]]]
FROM_CHROMA = [[f32(v) for v in row] for row in
               [[0.707107, -0.408248, 0.57735, 0], [0, 0.816497, 0.57735, 0],
                [-0.707107, -0.408248, 0.57735, 0]]]


def hue_saturation(m, angle, saturation, value):
    m = multiply(TO_CHROMA, m)
    a = f32(angle)
    c, s = f32(math.cos(a)), f32(math.sin(a))
    sat, val = f32(saturation), f32(value)
    r = [[f32(sat * c), f32(sat * s), 0.0, 0.0], [f32(-sat * s), f32(sat * c), 0.0, 0.0],
         [0.0, 0.0, val, 0.0]]
    m = multiply(r, m)
    return multiply(FROM_CHROMA, m)


# Builder steps: (op, args); op 0 = brightness/contrast, 1 = brightness per
# channel, 2 = scale, 3 = hue/saturation, 4 = every coefficient and offset
# set to args[0] (no builder).
CASES = [
    [],
    [(0, (0.5, 1.0))],
    [(0, (1.0, 1.0))],
    [(0, (0.0, 0.0))],
    [(3, (0.0, 0.0, 1.0))],
    [(3, (0.0, 1.0, 1.0))],
    [(3, (2.0, 0.6, 1.3))],
    [(0, (0.1, 1.4)), (3, (-1.0, 1.5, 0.8))],
    [(1, (0.2, -0.1, 0.3, 0.9))],
    [(2, (0.5, 1.5, 1.0))],
    [(4, (100.0,))],
    [(4, (-100.0,))],
    [(2, (60.0, -70.0, 45.0)), (0, (-30.0, 2.0))],
]


def build_matrix(steps):
    m = identity()
    for op, args in steps:
        if op == 0:
            m = brightness_rgb(m, args[0], args[0], args[0], args[1])
        elif op == 1:
            m = brightness_rgb(m, *args)
        elif op == 2:
            m = scale_rgb(m, *args)
        elif op == 3:
            m = hue_saturation(m, *args)
        else:
            m = [[f32(args[0])] * 4 for _ in range(3)]
    return m


# ---------------------------------------------------------------------------
# Application

def fixed(m):
    limit = 1 << 40
    return [[max(-limit, min(limit, int(v * 65536.0))) for v in row] for row in m]


def adjust(fx, b, g, r):
    out = []
    for k in range(3):
        s = fx[k][0] * b + fx[k][1] * g + fx[k][2] * r + fx[k][3]
        out.append(max(0, min(0xFFFFFF, s)) >> 16)
    return out  # blue, green, red


def up(bits, v):
    return (v << (8 - bits)) | (v >> (2 * bits - 8))


def dn(bits, v):
    return (v - (v >> bits) + (1 << (8 - bits - 1))) >> (8 - bits)


def lum(b, g, r):
    return (14443 * r + 46649 * g + 4701 * b) >> 16


WORD16 = {  # (shift, bits) of blue, green, red; bits kept
    ARGB_4444: ([(0, 4), (4, 4), (8, 4)], 0xF000),
    ARGB_1555: ([(0, 5), (5, 5), (10, 5)], 0x8000),
    RGB_565: ([(0, 5), (5, 6), (11, 5)], 0),
    RGB_555: ([(0, 5), (5, 5), (10, 5)], 0),
}


def adjust_pixel(fmt, fx, v):
    if fmt in (ARGB_8888, XRGB_8888, RGB_888):
        b, g, r = adjust(fx, v & 255, (v >> 8) & 255, (v >> 16) & 255)
        return (v & ~0xFFFFFF) | r << 16 | g << 8 | b
    if fmt in WORD16:
        fields, keep = WORD16[fmt]
        chans = [up(bits, (v >> shift) & ((1 << bits) - 1)) for shift, bits in fields]
        outs = adjust(fx, *chans)
        out = v & keep
        for (shift, bits), c in zip(fields, outs):
            out |= dn(bits, c) << shift
        return out
    if fmt == AL_88:
        return (v & 0xFF00) | lum(*adjust(fx, v & 255, v & 255, v & 255))
    if fmt == AL_44:
        l8 = up(4, v & 15)
        return (v & 0xF0) | dn(4, lum(*adjust(fx, l8, l8, l8)))
    return lum(*adjust(fx, v, v, v))  # AL 8, L 8


def adjust_endpoint(fx, e):
    b, g, r = adjust(fx, up(5, e & 31), up(6, (e >> 5) & 63), up(5, e >> 11))
    return dn(5, r) << 11 | dn(6, g) << 5 | dn(5, b)


def adjust_block(fmt, fx, words):
    if fmt == DXTL:
        pixels = decode(DXTL, words)
        out = []
        for p in pixels:
            b, g, r = adjust(fx, p & 255, (p >> 8) & 255, (p >> 16) & 255)
            out.append((p & 0xFF000000) | r << 16 | g << 8 | b)
        return encode(DXTL, out)
    c = 0 if fmt == DXT1 else 2
    e0, e1, idx = words[c] & 0xFFFF, words[c] >> 16, words[c + 1]
    n0, n1 = adjust_endpoint(fx, e0), adjust_endpoint(fx, e1)
    if fmt == DXT1:
        three = e1 >= e0
        if (three and n0 >= n1) or (not three and n0 < n1):
            n0, n1 = n1, n0
            if three:
                new = 0
                for i in range(16):
                    f = (idx >> (2 * i)) & 3
                    new |= (f ^ 1 if f < 2 else f) << (2 * i)
                idx = new
            else:
                idx ^= 0x55555555
        if not three and n0 == n1:
            idx = 0
    else:
        if n0 == n1:
            idx = 0
        elif n0 < n1:
            n0, n1 = n1, n0
            idx ^= 0x55555555
    out = list(words)
    out[c], out[c + 1] = n0 | n1 << 16, idx
    return out


def level_bytes(fmt, w, h):
    if fmt in BYTES:
        return w * h * BYTES[fmt]
    return ((w + 3) // 4) * ((h + 3) // 4) * (8 if fmt == DXT1 else 16)


def apply_crc(fmt, fx, seed):
    rng = Xorshift(seed)
    data = b''
    for w, h in LEVEL_DIMS:
        n = level_bytes(fmt, w, h)
        words = [rng.next() for _ in range((n + 3) // 4)]
        level = b''.join(x.to_bytes(4, 'little') for x in words)[:n]
        if fmt in BYTES:
            nb = BYTES[fmt]
            out = b''
            for i in range(0, n, nb):
                v = int.from_bytes(level[i:i + nb], 'little')
                out += adjust_pixel(fmt, fx, v).to_bytes(nb, 'little')
        else:
            per = 2 if fmt == DXT1 else 4
            out = b''
            for i in range(0, n // 4, per):
                block = [int.from_bytes(level[4 * j:4 * j + 4], 'little') for j in range(i, i + per)]
                out += b''.join(x.to_bytes(4, 'little') for x in adjust_block(fmt, fx, block))
        data += out
    return zlib.crc32(data) & 0xFFFFFFFF


def self_check():
    fx = fixed(build_matrix([(0, (0.5, 1.0))]))
    assert adjust(fx, 10, 20, 30) == [138, 148, 158]
    fx = fixed(build_matrix([(0, (0.0, 0.0))]))
    assert adjust(fx, 10, 200, 30) == [128, 128, 128]
    fx = fixed(build_matrix([(0, (1.0, 1.0))]))
    assert adjust(fx, 0, 0, 0) == [255, 255, 255]


def build():
    self_check()
    matrices = [build_matrix(c) for c in CASES]
    rows = []
    for mi, m in enumerate(matrices):
        fx = fixed(m)
        for fmt in FORMATS:
            seed = 0x5000 + mi * 32 + fmt
            rows.append((mi, fmt, seed, apply_crc(fmt, fx, seed)))
    return matrices, rows


def fmt_float(x):
    return repr(float(x)) + 'f'


def render(matrices, rows):
    out = ['// Generated by tools/refs/gen_img_adj_reference.py; do not edit.', '']
    out.append('// Builder steps of each matrix case: op (0 brightness and contrast, 1')
    out.append('// brightness per channel, 2 scale, 3 hue and saturation, 4 every value set),')
    out.append('// up to four arguments.')
    out.append('static const ImgAdjStep s_imgAdjSteps[][2] = {')
    for steps in CASES:
        cells = []
        for op, args in steps:
            a = list(args) + [0.0] * (4 - len(args))
            cells.append('{%d, {%s}}' % (op, ', '.join(fmt_float(v) for v in a)))
        while len(cells) < 2:
            cells.append('{-1, {0, 0, 0, 0}}')
        out.append('    {%s},' % ', '.join(cells))
    out += ['};', '']
    out.append('// The bit patterns of each case\'s matrix, row by row.')
    out.append('static const uint32_t s_imgAdjMatrixBits[][12] = {')
    for m in matrices:
        bits = [f32_bits(v) for row in m for v in row]
        out.append('    {' + ', '.join('0x%08X' % b for b in bits[:6]) + ',')
        out.append('     ' + ', '.join('0x%08X' % b for b in bits[6:]) + '},')
    out += ['};', '']
    out.append('// Matrix case, format, generator seed, CRC-32 of the five levels adjusted.')
    out.append('static const ImgAdjRow s_imgAdjRows[] = {')
    for mi, f, s, c in rows:
        out.append('    {%d, GR_FORMAT_%s, 0x%X, 0x%08X},' % (mi, NAMES[f], s, c))
    out += ['};']
    return '\n'.join(out) + '\n'


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = args[0] if args else os.path.join(root, 'engine', 'gr', 'img', 'img_adj_reference.inc')
    return genlib.emit(path, render(*build()), check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
