#!/usr/bin/env python3
"""Generates engine/gr/img/img_reference.inc: known answers for the pixel
formats, the row converters between uncompressed formats and the inverse
palette of engine/gr/img, computed here from the rules of the formats alone
(nothing is taken from the C++ code).

Rows hold CRC-32s (zlib.crc32) of converted pixel rows; the inputs are either
every value of a small format or the sample words written into the file.

- s_imgSampleWords, s_imgSampleFloats, s_imgPalettes  inputs
- s_imgRowCases         dest, source, flags, input scheme, CRC of the result
- s_imgColorCases       ImgFmtConvertColor: dest, source, input scheme, CRC
- s_imgEdgeCases        single rows of a few pixels: the cases at the edges
                        of the rules (0 to 4 pixels; the test also runs them
                        at pitches wider than the rows)
- s_imgAlphaBlendTable  the 16 x 256 blend table
- s_imgInverseCases     per palette: CRC of the 65537 inverse bytes
- s_imgConverterTriples the 154 registered (dest, source, flags) triples

Usage: gen_img_reference.py [--check] [output path]
"""

import os
import random
import struct
import sys
import zlib

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
import genlib

(ARGB8888, XRGB8888, ARGB4444, ARGB1555, RGB888, RGB565, RGB555, R32F, AL88, AL44, AL8, L8,
 A8, P8, VU88, DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL, DXTN) = range(23)
NAMES = ['ARGB_8888', 'XRGB_8888', 'ARGB_4444', 'ARGB_1555', 'RGB_888', 'RGB_565', 'RGB_555',
         'R_32F', 'AL_88', 'AL_44', 'AL_8', 'L_8', 'A_8', 'P_8', 'VU_88', 'DXT1', 'DXT2', 'DXT3',
         'DXT4', 'DXT5', 'DXTA', 'DXTL', 'DXTN']
BYTES = {ARGB8888: 4, XRGB8888: 4, ARGB4444: 2, ARGB1555: 2, RGB888: 3, RGB565: 2, RGB555: 2,
         R32F: 4, AL88: 2, AL44: 1, AL8: 1, L8: 1, A8: 1, P8: 1, VU88: 2}

# Channel widths blue, green, red, alpha of the packed formats, and which of
# them are luminance formats.
WIDTHS = {ARGB8888: (8, 8, 8, 8), XRGB8888: (8, 8, 8, 0), ARGB4444: (4, 4, 4, 4),
          ARGB1555: (5, 5, 5, 1), RGB888: (8, 8, 8, 0), RGB565: (5, 6, 5, 0),
          RGB555: (5, 5, 5, 0), AL88: (0, 0, 8, 8), AL44: (0, 0, 4, 4), AL8: (0, 0, 8, 0),
          L8: (0, 0, 8, 0), A8: (0, 0, 0, 8)}
PACKED_LUM = {AL88, AL44, AL8, L8}
PACKED = sorted(WIDTHS)

# Input schemes of the rows (the test builds the same inputs).
ALL8, ALL16, WORDS, FLOATS, PAIRS8, WORD_PAIRS = range(6)
ROW_WIDTH = 256


def eq_up(to, frm, a):
    return ((a << (to - frm)) | (a >> (2 * frm - to))) & 0xFF


def eq_dn(to, frm, a):
    return (a - (a >> to) + (1 << (frm - to - 1))) >> (frm - to)


def lum(r, g, b):
    return (14443 * r + 46649 * g + 4701 * b) >> 16


def blend_table():
    t = [[0] * 256 for _ in range(16)]
    for a in range(8):
        for v in range(256):
            t[a][v] = (v * a + 8) // 15
            t[15 - a][v] = v - t[a][v]
    return t


T = blend_table()


def weight(alpha):
    return (alpha * 15 + 128) // 255


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


# --- one pixel as (a, r, g, b) --------------------------------------------

def unpack(fmt, v, palette=None):
    """Pixel value v (an int of the format's bytes, little-endian) as ARGB."""
    if fmt == ARGB8888:
        return (v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255)
    if fmt == XRGB8888:
        return (255, (v >> 16) & 255, (v >> 8) & 255, v & 255)
    if fmt == ARGB4444:
        return tuple(((v >> s) & 15) * 17 for s in (12, 8, 4, 0))
    if fmt == ARGB1555:
        return (255 if v & 0x8000 else 0, eq_up(8, 5, (v >> 10) & 31),
                eq_up(8, 5, (v >> 5) & 31), eq_up(8, 5, v & 31))
    if fmt == RGB888:
        return (255, (v >> 16) & 255, (v >> 8) & 255, v & 255)
    if fmt == RGB565:
        return (255, eq_up(8, 5, v >> 11), eq_up(8, 6, (v >> 5) & 63), eq_up(8, 5, v & 31))
    if fmt == RGB555:
        return (255, eq_up(8, 5, (v >> 10) & 31), eq_up(8, 5, (v >> 5) & 31),
                eq_up(8, 5, v & 31))
    if fmt == R32F:
        f = struct.unpack('<f', struct.pack('<I', v))[0]
        # Clamped to [0, 1] (NaN as 0) before the float product is floored.
        if not f > 0.0:
            f = 0.0
        elif f > 1.0:
            f = 1.0
        x = int(f32(255.0 * f) // 1) & 255
        return (255, x, x, x)
    if fmt == AL88:
        return (v >> 8, v & 255, v & 255, v & 255)
    if fmt == AL44:
        return ((v >> 4) * 17, (v & 15) * 17, (v & 15) * 17, (v & 15) * 17)
    if fmt == AL8:
        return (v, v, v, v)
    if fmt == L8:
        return (255, v, v, v)
    if fmt == A8:
        return (v, 255, 255, 255)
    if fmt == P8:
        e = palette[v]
        return (e >> 24, (e >> 16) & 255, (e >> 8) & 255, e & 255)
    if fmt == VU88:
        u = v & 255
        w = v >> 8
        su = u - 256 if u >= 128 else u
        sv = w - 256 if w >= 128 else w
        return (255, su + 128, sv + 128, 255)
    raise ValueError(fmt)


def pal_index(inverse, a, r, g, b):
    if a >= 128:
        return inverse[eq_dn(5, 8, r) << 11 | eq_dn(6, 8, g) << 5 | eq_dn(5, 8, b)]
    return inverse[65536]


def pack(fmt, c, inverse=None):
    a, r, g, b = c
    if fmt in (ARGB8888, XRGB8888):
        return a << 24 | r << 16 | g << 8 | b
    if fmt == ARGB4444:
        return eq_dn(4, 8, a) << 12 | eq_dn(4, 8, r) << 8 | eq_dn(4, 8, g) << 4 | eq_dn(4, 8, b)
    if fmt == ARGB1555:
        return ((0x8000 if a >= 128 else 0) | eq_dn(5, 8, r) << 10 | eq_dn(5, 8, g) << 5
                | eq_dn(5, 8, b))
    if fmt == RGB888:
        return r << 16 | g << 8 | b
    if fmt == RGB565:
        return eq_dn(5, 8, r) << 11 | eq_dn(6, 8, g) << 5 | eq_dn(5, 8, b)
    if fmt == RGB555:
        return eq_dn(5, 8, r) << 10 | eq_dn(5, 8, g) << 5 | eq_dn(5, 8, b)
    if fmt == AL88:
        return a << 8 | lum(r, g, b)
    if fmt == AL44:
        return eq_dn(4, 8, a) << 4 | eq_dn(4, 8, lum(r, g, b))
    if fmt in (AL8, L8):
        return lum(r, g, b)
    if fmt == A8:
        return a
    if fmt == P8:
        return pal_index(inverse, a, r, g, b)
    if fmt == VU88:
        return ((g - 128) & 255) << 8 | ((r - 128) & 255)
    raise ValueError(fmt)


def blend(s, d):
    """The ARGB blend: colour by the source's 4-bit weight, larger alpha."""
    a4 = weight(s[0])
    return (max(s[0], d[0]),) + tuple(T[a4][s[i]] + T[15 - a4][d[i]] for i in (1, 2, 3))


def blend_same(fmt, s, d, src_pal=None, dst_pal=None, inverse=None):
    """fmt over fmt (flags 1), by the table of same-format blends."""
    if fmt in (ARGB8888, XRGB8888):
        # Both words as they are; the top byte is the alpha.
        return pack(ARGB8888, blend(unpack(ARGB8888, s), unpack(ARGB8888, d)))
    if fmt == ARGB4444:
        a4 = s >> 12
        out = max(s >> 12, d >> 12) << 12
        for shift in (8, 4, 0):
            sv = ((s >> shift) & 15) * 17
            dv = ((d >> shift) & 15) * 17
            out |= eq_dn(4, 8, T[a4][sv] + T[15 - a4][dv]) << shift
        return out
    if fmt == ARGB1555:
        return s if s & 0x8000 else d
    if fmt == AL88:
        a4 = weight(s >> 8)
        return max(s >> 8, d >> 8) << 8 | (T[a4][s & 255] + T[15 - a4][d & 255])
    if fmt == AL44:
        a4 = s >> 4
        l8 = T[a4][(s & 15) * 17] + T[15 - a4][(d & 15) * 17]
        return max(s >> 4, d >> 4) << 4 | eq_dn(4, 8, l8)
    if fmt == AL8:
        a4 = weight(s)
        return T[a4][s] + T[15 - a4][d]
    if fmt == A8:
        return max(s, d)
    if fmt == P8:
        e = src_pal[s] if (src_pal[s] >> 24) >= 128 else dst_pal[d]
        return pal_index(inverse, e >> 24, (e >> 16) & 255, (e >> 8) & 255, e & 255)
    if fmt in (RGB888, RGB565, RGB555, L8, VU88):
        return s
    raise ValueError(fmt)


def blend_from_argb(fmt, s, d, dst_pal=None, inverse=None):
    """ARGB 8888 word s over a pixel d of fmt (flags 1)."""
    sc = unpack(ARGB8888, s)
    if fmt == XRGB8888:
        return pack(ARGB8888, blend(sc, unpack(ARGB8888, d)))
    if fmt == ARGB1555:
        dc = (255 if d & 0x8000 else 0,) + unpack(ARGB1555, d)[1:]
    elif fmt == AL88:
        dc = (d >> 8, d & 255, d & 255, d & 255)
    elif fmt == AL44:
        dc = ((d >> 4) * 17,) + ((d & 15) * 17,) * 3
    elif fmt in (AL8, L8):
        dc = (0, d, d, d)  # the byte as grey; no alpha is written
    elif fmt == A8:
        dc = (d, 255, 255, 255)
    else:
        dc = unpack(fmt, d, dst_pal)
    return pack(fmt, blend(sc, dc), inverse)


# --- the inverse palette --------------------------------------------------

def build_inverse(palette):
    opaque = [i for i in range(256) if palette[i] >> 24 >= 128]
    rgb = [((e >> 16) & 255, (e >> 8) & 255, e & 255) for e in palette]
    cells = [[] for _ in range(3375)]  # head first

    def cell_range(x):
        lo = max((x >> 4) - 1, 0)
        hi = min(x >> 4, 14)
        return range(lo, hi + 1)

    for i in opaque:
        r, g, b = rgb[i]
        for cr in cell_range(r):
            for cg in cell_range(g):
                for cb in cell_range(b):
                    cells[cb + 15 * cg + 225 * cr].insert(0, i)

    def dist(i, r, g, b):
        er, eg, eb = rgb[i]
        return (er - r) ** 2 + (eg - g) ** 2 + (eb - b) ** 2

    for c in range(3374, -1, -1):
        if cells[c]:
            continue
        cr, cg, cb = c // 225, c // 15 % 15, c % 15
        best = None
        for i in opaque:
            d = dist(i, 16 * cr + 16, 16 * cg + 16, 16 * cb + 16)
            if best is None or d <= best[0]:
                best = (d, i)
        cells[c] = [best[1] if best else None]

    alphas = [e >> 24 for e in palette]
    transparent = alphas.index(min(alphas))

    def near(x):
        return min(max(((x + 8) >> 4) - 1, 0), 14)

    out = bytearray(65537)
    for v in range(65536):
        r, g, b = eq_up(8, 5, v >> 11), eq_up(8, 6, (v >> 5) & 63), eq_up(8, 5, v & 31)
        best = None
        for i in cells[near(b) + 15 * near(g) + 225 * near(r)]:
            if i is None:
                continue
            d = dist(i, r, g, b)
            if best is None or d <= best[0]:
                best = (d, i)
        out[v] = best[1] if best else transparent
    out[65536] = transparent
    return bytes(out)


# --- ImgFmtConvertColor ---------------------------------------------------

def convert_color(dst, src, value):
    ch = []
    shift = 0
    for w in WIDTHS[src]:
        bits = (value >> shift) & ((1 << w) - 1)
        ch.append(255 if w == 0 else (255 if bits else 0) if w == 1 else
                  bits if w == 8 else eq_up(8, w, bits))
        shift += w
    if src == AL8:
        ch[3] = ch[2]
    if src in PACKED_LUM and dst not in PACKED_LUM:
        ch[0] = ch[1] = ch[2]
    elif dst in PACKED_LUM and src not in PACKED_LUM:
        ch[0] = ch[1] = ch[2] = (ch[0] + ch[1] + ch[2]) // 3
    out = 0
    shift = 0
    for w, c in zip(WIDTHS[dst], ch):
        if w == 1:
            out |= (c >> 7) << shift
        elif w == 8:
            out |= c << shift
        elif w:
            out |= eq_dn(w, 8, c) << shift
        shift += w
    return out


# --- the registry's triples -----------------------------------------------

def converter_triples():
    """(dest, source, flags) for each registration, from the table of
    registered converters by destination."""
    t = []

    def add(dst, src, flags):
        t.append((dst, src, flags))

    for f in range(23):
        add(f, f, 0)  # copiers
    for f in range(1, 23):
        add(ARGB8888, f, 0)
    for f in (XRGB8888, ARGB4444, ARGB1555, RGB888, RGB565, RGB555, AL88, AL44, AL8, L8, A8, P8,
              VU88):
        add(f, ARGB8888, 0)  # packers
    add(ARGB4444, A8, 0)
    add(RGB888, P8, 0)
    add(RGB565, L8, 0)
    for dst, srcs in ((ARGB4444, (DXT2, DXT3, DXT4, DXT5, DXTA)), (ARGB1555, (DXT1,)),
                      (RGB565, (DXT1, DXTL)), (L8, (DXT1,)), (A8, (DXT1,))):
        for s in srcs:
            add(dst, s, 0)
    for f in (ARGB8888, XRGB8888, ARGB4444, ARGB1555, AL88, AL44, AL8, A8, P8):
        add(f, f, 1)  # same-format blends
    for f in (RGB888, RGB565, RGB555, L8, VU88, DXTA, DXTL):
        add(f, f, 1)  # blends that copy
    for f in (XRGB8888, ARGB4444, ARGB1555, RGB888, RGB565, RGB555, AL88, AL44, AL8, L8, A8, P8):
        add(f, ARGB8888, 1)
    # Block formats: packers, blends and transcoders of the block codecs.
    for f in (DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL, DXTN):
        add(f, ARGB8888, 0)
    for f in (DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL):
        add(f, ARGB8888, 1)
        add(f, ARGB8888, 3)
    for dst, src, flags in ((DXT1, DXT3, 0), (DXT1, DXTL, 0), (DXT1, DXT1, 1), (DXT1, DXT2, 1),
                            (DXT1, DXT3, 1), (DXT1, ARGB8888, 2), (DXT1, ARGB8888, 4),
                            (DXT1, DXT1, 3), (DXT1, DXT5, 3), (DXT1, DXT1, 4),
                            (DXT2, DXT2, 1), (DXT2, DXT2, 3),
                            (DXT3, DXT1, 0), (DXT3, DXT5, 0), (DXT3, DXT3, 1), (DXT3, DXT2, 1),
                            (DXT3, DXT3, 3), (DXT3, DXT2, 3), (DXT3, ARGB8888, 4),
                            (DXT3, DXTA, 4), (DXT3, DXT3, 4),
                            (DXT4, DXT4, 1), (DXT4, DXT4, 3),
                            (DXT5, DXTA, 0), (DXT5, DXT1, 0), (DXT5, ARGB4444, 0),
                            (DXT5, DXT5, 1), (DXT5, ARGB4444, 1), (DXT5, DXT5, 3),
                            (DXT5, ARGB8888, 4), (DXT5, DXTA, 4), (DXT5, DXT5, 4),
                            (DXT5, DXT5, 5)):
        add(dst, src, flags)
    return t


# --- inputs ---------------------------------------------------------------

def sample_words(rng):
    words = [0, 0xFFFFFFFF, 0xFF808080, 0x7F808080, 0x80808080, 0x00FFFFFF, 0xFF000000,
             0x7FFFFFFF, 0x80000000, 0x01020304, 0xFEFDFCFB, 0x12345678]
    for v in range(256):
        words.append(v * 0x01010101)
        words.append((255 - v) << 24 | v << 16 | (v ^ 0x55) << 8 | (v * 7 & 255))
    while len(words) < 10 * ROW_WIDTH:
        words.append(rng.getrandbits(32))
    return words


def sample_floats(rng):
    def bits(x):
        return struct.unpack('<I', struct.pack('<f', x))[0]
    specials = [0.0, -0.0, 1.0, 0.5, -1.0, 2.0, 1.0000001, 0.99999994, 1e-30, -1e-30,
                float('inf'), float('-inf'), 255.0, 1e10, -1e10, 1.0 / 255.0, 128.0 / 255.0]
    words = [bits(x) for x in specials] + [0x7FC00000, 0xFFC00000, 0x7F800001]
    for i in range(256):
        words.append(bits(i / 255.0))
    while len(words) < 4 * ROW_WIDTH:
        words.append(bits(rng.uniform(-0.25, 1.25)))
    return words


def palettes(rng):
    """Palettes for the inverse-palette cases; the first two also serve the
    P 8 converters (source and destination palettes)."""
    out = []
    # Random colours, random alpha (some below 128).
    out.append([rng.getrandbits(32) for _ in range(256)])
    # Random opaque colours with a few transparent entries.
    p = [0xFF000000 | rng.getrandbits(24) for _ in range(256)]
    for i in rng.sample(range(256), 12):
        p[i] = rng.getrandbits(24) | rng.randrange(128) << 24
    out.append(p)
    # 16 distinct opaque colours, the rest transparent black.
    p = [0] * 256
    for i in range(16):
        p[i * 3 + 1] = 0xFF000000 | rng.getrandbits(24)
    out.append(p)
    # Greys with repeats (ties between identical entries).
    out.append([0xFF000000 | (i // 2 * 2) * 0x010101 for i in range(256)])
    # A uniform 6 x 7 x 6 colour cube.
    p = []
    for i in range(256):
        r, g, b = i // 42 % 6, i // 6 % 7, i % 6
        p.append(0xFF000000 | (r * 51) << 16 | (g * 42) << 8 | b * 51)
    out.append(p)
    # No opaque entry at all.
    out.append([(rng.randrange(128) << 24) | rng.getrandbits(24) for _ in range(256)])
    return out


def le_bytes(values, n):
    return b''.join(v.to_bytes(n, 'little') for v in values)


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def row_inputs(scheme, src_bytes, dst_bytes, words, floats):
    """(source pixel values, destination pixel values or None)."""
    mask = lambda n: (1 << (8 * n)) - 1
    if scheme == ALL8:
        return list(range(256)), None
    if scheme == ALL16:
        return list(range(65536)), None
    if scheme == WORDS:
        return [w & mask(src_bytes) for w in words], None
    if scheme == FLOATS:
        return list(floats), None
    if scheme == PAIRS8:
        return [i & 255 for i in range(65536)], [i >> 8 for i in range(65536)]
    if scheme == WORD_PAIRS:
        n = len(words)
        return ([w & mask(src_bytes) for w in words],
                [words[(i * 7 + 3) % n] & mask(dst_bytes) for i in range(n)])
    raise ValueError(scheme)


def build():
    rng = random.Random(90101)
    words = sample_words(rng)
    floats = sample_floats(rng)
    pals = palettes(rng)
    src_pal, dst_pal = pals[0], pals[1]
    src_inv = build_inverse(src_pal)
    dst_inv = build_inverse(dst_pal)

    rows = []

    def row(dst, src, flags, scheme, fn):
        s, d = row_inputs(scheme, BYTES[src], BYTES[dst], words, floats)
        out = [fn(s[i], d[i] if d else None) for i in range(len(s))]
        rows.append((dst, src, flags, scheme, crc(le_bytes(out, BYTES[dst]))))

    def small_scheme(f):
        return {1: ALL8, 2: ALL16}.get(BYTES[f], FLOATS if f == R32F else WORDS)

    # Unpacking (P 8 reads the first palette).
    for f in range(1, 15):
        row(ARGB8888, f, 0, small_scheme(f),
            lambda s, d, f=f: pack(ARGB8888, unpack(f, s, src_pal)))
    # Packing (P 8 writes through the inverse of the first palette).
    for f in (XRGB8888, ARGB4444, ARGB1555, RGB888, RGB565, RGB555, AL88, AL44, AL8, L8, A8, P8,
              VU88):
        row(f, ARGB8888, 0, WORDS, lambda s, d, f=f: pack(f, unpack(ARGB8888, s), src_inv))
    # Direct.
    row(RGB888, P8, 0, ALL8, lambda s, d: pack(RGB888, unpack(P8, s, src_pal)))
    row(RGB565, L8, 0, ALL8, lambda s, d: pack(RGB565, unpack(L8, s)))
    row(ARGB4444, A8, 0, ALL8, lambda s, d: 0xF << 8 | 0xF << 4 | 0xF | eq_dn(4, 8, s) << 12)
    # Same-format blends (P 8: first palette over the second).
    for f in (ARGB8888, XRGB8888, ARGB4444, ARGB1555, AL88, AL44, AL8, A8, P8, RGB888, RGB565,
              RGB555, L8, VU88):
        scheme = PAIRS8 if BYTES[f] == 1 else WORD_PAIRS
        row(f, f, 1, scheme,
            lambda s, d, f=f: blend_same(f, s, d, src_pal, dst_pal, dst_inv))
    # ARGB 8888 over each packed format (P 8: over the second palette).
    for f in (XRGB8888, ARGB4444, ARGB1555, RGB888, RGB565, RGB555, AL88, AL44, AL8, L8, A8, P8):
        row(f, ARGB8888, 1, WORD_PAIRS,
            lambda s, d, f=f: blend_from_argb(f, s, d, dst_pal, dst_inv))

    def f32bits(x):
        return struct.unpack('<I', struct.pack('<f', x))[0]

    edges = []

    def edge(what, dst, src, flags, source, dest=()):
        dest = list(dest) or [0] * len(source)
        if flags == 0:
            out = [pack(dst, unpack(src, v, src_pal), src_inv) for v in source]
        elif src == ARGB8888 and dst != ARGB8888:
            out = [blend_from_argb(dst, v, d, dst_pal, dst_inv) for v, d in zip(source, dest)]
        else:
            out = [blend_same(dst, v, d, src_pal, dst_pal, dst_inv) for v, d in zip(source, dest)]
        edges.append((what, dst, src, flags, source, dest, out))

    edge('grey 128 into RGB 565', RGB565, ARGB8888, 0, [0xFF808080])
    edge('ARGB 1555 alpha bit', ARGB8888, ARGB1555, 0, [0x7FFF, 0x8000])
    edge('VU 88 (-128, 127) unpacked', ARGB8888, VU88, 0, [0x7F80])
    edge('VU 88 (-128, 127) packed back', VU88, ARGB8888, 0, [0xFF00FFFF])
    edge('alpha 127 into P 8', P8, ARGB8888, 0, [0x7F000000, 0x7FFFFFFF, 0x7FFF0000, 0x80FF0000])
    edge('AL 44 0xA5 unpacked', ARGB8888, AL44, 0, [0xA5])
    edge('R 32F out of range', ARGB8888, R32F, 0,
         [f32bits(-0.5), f32bits(1.5), 0x7FC00000, f32bits(0.5)])
    edge('blend with source alpha 0', ARGB8888, ARGB8888, 1, [0x00FFFFFF, 0x00000000],
         [0x40102030, 0xC0FFEEDD])
    edge('blend with source alpha 255', ARGB8888, ARGB8888, 1, [0xFF9A8B7C, 0xFF000000],
         [0x40102030, 0xC0FFEEDD])
    edge('XRGB 8888 blend keeps the larger top byte', XRGB8888, XRGB8888, 1,
         [0x10FFFFFF, 0x80FFFFFF], [0x40000000, 0x20000000])
    edge('A 8 onto A 8', A8, A8, 1, [0, 255, 100, 7], [255, 0, 7, 100])
    edge('blend into RGB 565 copies', RGB565, RGB565, 1, [0x1234, 0x0000], [0xFFFF, 0xFFFF])
    edge('ARGB 8888 alpha 0 over RGB 565', RGB565, ARGB8888, 1, [0x00FFFFFF, 0x00000000],
         [0x1234, 0xF81F])
    edge('ARGB 8888 alpha 255 over P 8', P8, ARGB8888, 1, [0xFF123456, 0xFFFFFFFF], [3, 4])
    edge('width 0', RGB565, ARGB8888, 0, [])
    edge('width 1', ARGB4444, A8, 0, [0x80])

    colors = []
    for src in PACKED:
        scheme = ALL8 if BYTES[src] == 1 else WORDS
        s, _ = row_inputs(scheme, BYTES[src], 4, words, floats)
        for dst in PACKED:
            out = [convert_color(dst, src, v) for v in s]
            colors.append((dst, src, scheme, crc(le_bytes(out, 4))))

    inverses = []
    for i, p in enumerate(pals):
        inv = src_inv if i == 0 else dst_inv if i == 1 else build_inverse(p)
        inverses.append((i, crc(inv), inv[65536]))

    return words, floats, pals, rows, edges, colors, inverses


def hexlist(values, per_line=8, indent='    '):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ', '.join('0x%08X' % v for v in values[i:i + per_line]) + ',')
    return lines


def render(words, floats, pals, rows, edges, colors, inverses):
    fmt = lambda f: 'GR_FORMAT_' + NAMES[f]
    scheme = ['IMG_REF_ALL8', 'IMG_REF_ALL16', 'IMG_REF_WORDS', 'IMG_REF_FLOATS',
              'IMG_REF_PAIRS8', 'IMG_REF_WORD_PAIRS']
    out = ['// Generated by tools/refs/gen_img_reference.py; do not edit. Run the script to rebuild.',
           '//',
           '// Known answers for the tests of engine/gr/img: conversions computed by the',
           '// script from the rules of the formats, as CRC-32s of the converted rows.',
           '']
    out.append('static const uint32_t s_imgSampleWords[%d] = {' % len(words))
    out += hexlist(words)
    out += ['};', '']
    out.append('// R 32F inputs: float bit patterns.')
    out.append('static const uint32_t s_imgSampleFloats[%d] = {' % len(floats))
    out += hexlist(floats)
    out += ['};', '']
    out.append('static const uint32_t s_imgPalettes[%d][256] = {' % len(pals))
    for p in pals:
        out.append('    {')
        out += hexlist(p, indent='        ')
        out.append('    },')
    out += ['};', '']
    out.append('// dest, source, flags, input scheme, CRC-32 of the destination pixels.')
    out.append('static const ImgRowCase s_imgRowCases[] = {')
    for d, s, f, sc, c in rows:
        out.append('    {%s, %s, %d, %s, 0x%08X},' % (fmt(d), fmt(s), f, scheme[sc], c))
    out += ['};', '']
    out.append('// What, dest, source, flags, pixels, source, destination before, destination after.')
    out.append('static const ImgEdgeCase s_imgEdgeCases[] = {')
    for what, d, s, f, src, dst, res in edges:
        four = lambda v: '{' + ', '.join('0x%X' % x for x in (list(v) + [0] * 4)[:4]) + '}'
        out.append('    {"%s", %s, %s, %d, %d, %s, %s, %s},' % (what, fmt(d), fmt(s), f, len(src),
                                                            four(src), four(dst), four(res)))
    out += ['};', '']
    out.append('// ImgFmtConvertColor: dest, source, input scheme, CRC-32 of the 32-bit results.')
    out.append('static const ImgColorCase s_imgColorCases[] = {')
    for d, s, sc, c in colors:
        out.append('    {%s, %s, %s, 0x%08X},' % (fmt(d), fmt(s), scheme[sc], c))
    out += ['};', '']
    out.append('static const uint32_t s_imgAlphaBlendTable[16][256] = {')
    for a in range(16):
        out.append('    {')
        out += ['        ' + ', '.join('%d' % v for v in T[a][i:i + 16]) + ','
                for i in range(0, 256, 16)]
        out.append('    },')
    out += ['};', '']
    out.append('// Palette, CRC-32 of its 65537 inverse bytes, the transparent index.')
    out.append('static const ImgInverseCase s_imgInverseCases[] = {')
    for i, c, t in inverses:
        out.append('    {%d, 0x%08X, %d},' % (i, c, t))
    out += ['};', '']
    out.append('// Every registered converter.')
    out.append('static const ImgTriple s_imgConverterTriples[] = {')
    for d, s, f in converter_triples():
        out.append('    {%s, %s, %d},' % (fmt(d), fmt(s), f))
    out += ['};']
    return '\n'.join(out) + '\n'


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = args[0] if args else os.path.join(root, 'engine', 'gr', 'img', 'img_reference.inc')
    triples = converter_triples()
    assert len(triples) == 154 and len({t[:3] for t in triples}) == 154
    return genlib.emit(path, render(*build()), check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
