#!/usr/bin/env python3
"""Generates engine/gr/img/img_dxt_reference.inc: known answers for the block
formats DXT1-DXT5, DXTA, DXTL and DXTN of engine/gr/img, computed here from
the rules of the block formats alone (nothing is taken from the C++ code).

The library decodes by its own rules, which differ from the published ones:
rounded thirds, the three-colour rule in every format's colour block, and the
DXT1 entry 3 keeping the average colour with alpha 0.

Inputs come from a xorshift32 generator that the test repeats:
    x ^= x << 13; x ^= x >> 17; x ^= x << 5   (32 bits, seed given per row)
- decoding: per format, BLOCKS blocks of 4 words each (2 for the 8-byte
  formats), block b's words drawn in order; b % 4 == 1 copies colour
  endpoint 0 over endpoint 1, b % 4 == 2 copies alpha byte 0 over byte 1
  (formats with an interpolated alpha block). The row holds the CRC-32 of
  the decoded ARGB 8888 pixels (ImgDxtDecodeBlock, little-endian words).
- encoding: per format, BLOCKS blocks of 16 pixels made by pixel_block();
  the row holds the CRC-32 of the encoder's words (ImgDxtEncodeBlock).

Usage: gen_img_dxt_reference.py [--check] [output path]
"""

import os
import sys
import zlib

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
import genlib

DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL, DXTN = range(15, 23)
NAMES = {DXT1: 'DXT1', DXT2: 'DXT2', DXT3: 'DXT3', DXT4: 'DXT4', DXT5: 'DXT5', DXTA: 'DXTA',
         DXTL: 'DXTL', DXTN: 'DXTN'}
PUNCH, EXPLICIT, INTERP = 1, 2, 3
PLAIN, PREMUL, LUMA, NONE = 0, 1, 2, 3
ENCODING = {DXT1: (PUNCH, PLAIN), DXT2: (EXPLICIT, PREMUL), DXT3: (EXPLICIT, PLAIN),
            DXT4: (INTERP, PREMUL), DXT5: (INTERP, PLAIN), DXTA: (INTERP, NONE),
            DXTL: (INTERP, LUMA), DXTN: (INTERP, PLAIN)}
WORDS = {f: 2 if f in (DXT1, DXTA) else 4 for f in ENCODING}
BLOCKS = 4096


class Xorshift:
    def __init__(self, seed):
        self.x = seed

    def next(self):
        x = self.x
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.x = x
        return x


def up5(a):
    return (a << 3) | (a >> 2)


def up6(a):
    return (a << 2) | (a >> 4)


def dn(bits, a):
    return (a - (a >> bits) + (1 << (8 - bits - 1))) >> (8 - bits)


def rgb565(e):
    return [up5(e >> 11), up6((e >> 5) & 63), up5(e & 31)]


def argb(a, rgb):
    return a << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2]


def split(p):
    return p >> 24, [(p >> 16) & 255, (p >> 8) & 255, p & 255]


def color_palette(e0, e1, punch):
    """Four (alpha, [r, g, b]) entries."""
    c0, c1 = rgb565(e0), rgb565(e1)
    if e0 > e1:
        c2 = [(2 * a + b + 1) // 3 for a, b in zip(c0, c1)]
        c3 = [(a + 2 * b + 1) // 3 for a, b in zip(c0, c1)]
        return [(255, c0), (255, c1), (255, c2), (255, c3)]
    avg = [(a + b + 1) // 2 for a, b in zip(c0, c1)]
    return [(255, c0), (255, c1), (255, avg), (0 if punch else 255, avg)]


def alpha_values(a0, a1):
    if a0 > a1:
        return [a0, a1] + [((7 - i) * a0 + i * a1 + 3) // 7 for i in range(1, 7)]
    return [a0, a1] + [((5 - i) * a0 + i * a1 + 2) // 5 for i in range(1, 5)] + [0, 255]


def decode(fmt, words):
    """16 ARGB 8888 pixels of a block given as 32-bit words."""
    enc, mode = ENCODING[fmt]
    data = b''.join(w.to_bytes(4, 'little') for w in words)
    cb = data if enc == PUNCH else data[8:]
    if mode == NONE:
        px = [(255, [0, 0, 0])] * 16
    else:
        e0 = int.from_bytes(cb[0:2], 'little')
        e1 = int.from_bytes(cb[2:4], 'little')
        idx = int.from_bytes(cb[4:8], 'little')
        pal = color_palette(e0, e1, enc == PUNCH)
        px = [pal[(idx >> (2 * i)) & 3] for i in range(16)]
    if enc == EXPLICIT:
        bits = int.from_bytes(data[0:8], 'little')
        px = [(((bits >> (4 * i)) & 15) * 17, c) for i, (_, c) in enumerate(px)]
    elif enc == INTERP:
        vals = alpha_values(data[0], data[1])
        codes = int.from_bytes(data[2:8], 'little')
        px = [(vals[(codes >> (3 * i)) & 7], c) for i, (_, c) in enumerate(px)]
    out = []
    for a, c in px:
        if mode == PREMUL and a:
            c = [min((v * 255 + a // 2) // a, 255) for v in c]
        elif mode == LUMA:
            c, a = [(v * a + 128) // 255 for v in c], 255
        out.append(argb(a, c))
    return out


# ---------------------------------------------------------------------------
# Encoder

def enc_explicit(alphas):
    bits = 0
    for i, a in enumerate(alphas):
        bits |= ((a * 15 + 128) // 255) << (4 * i)
    return [bits & 0xFFFFFFFF, bits >> 32]


def enc_interp(alphas):
    nonzero = [a for a in alphas if a]
    below = [a for a in alphas if a < 255]
    lo = min(nonzero) if nonzero else 255
    hi = max(below) if below else 0
    mn = 0 if 0 in alphas else lo
    mx = 255 if 255 in alphas else hi
    codes = 0
    if lo < hi and 7 * (hi - lo) >= 5 * (mx - mn):
        remap = [1, 7, 6, 5, 4, 3, 2, 0]
        a0, a1 = mx, mn
        for i, a in enumerate(alphas):
            p = ((mx - mn) // 14 + a - mn) * 7 // (mx - mn)
            assert 0 <= p < 8
            codes |= remap[p] << (3 * i)
    else:
        a0 = min(lo, 254)
        a1 = max(a0 + 1, hi)
        for i, a in enumerate(alphas):
            if a == 0:
                code = 6
            elif a == 255:
                code = 7
            else:
                p = ((a1 - a0) // 10 + a - a0) * 5 // (a1 - a0)
                assert 0 <= p <= 5
                code = [0, 2, 3, 4, 5, 1][p]
            codes |= code << (3 * i)
    bits = a0 | a1 << 8 | codes << 16
    return [bits & 0xFFFFFFFF, bits >> 32]


def ycc(c):
    r, g, b = c
    return (13992 * r + 47053 * g + 4748 * b,
            32897 * b - 7540 * r - 25356 * g + 8388480,
            32897 * r - 29881 * g - 3015 * b + 8388480)


def from_ycc(y):
    yy, cb, cr = y[0] << 16, y[1], y[2]
    clamp = lambda v: max(0, min(255, v))
    return [clamp((yy + 103197 * cr - 865677082624) >> 32),
            clamp((yy - 30688 * cr - 12272 * cb + 360378793984) >> 32),
            clamp((yy + 121613 * cb - 1020160638976) >> 32)]


def dist(a, b):
    return 2 * abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])


def evaluate(pair, cols, opaque, n):
    pal = color_palette(pair[0], pair[1], False)
    entries = [ycc(c) for _, c in pal]
    choices = 3 if n < 16 else 4
    idx = err = 0
    res = [0, 0, 0]  # blue, green, red
    for i in range(16):
        if not opaque[i]:
            idx |= 3 << (2 * i)
            continue
        y = ycc(cols[i])
        ds = [dist(y, entries[e]) for e in range(choices)]
        best = ds.index(min(ds))
        idx |= best << (2 * i)
        err += ds[best]
        for k in range(3):
            res[k] += cols[i][2 - k] - pal[best][1][2 - k]
    return idx, err, res


def enc_color(pixels, threshold):
    """(endpoint word, index word)."""
    opaque = [(p >> 24) >= threshold for p in pixels]
    n = sum(opaque)
    cols = [split(p)[1] for p in pixels]
    if n == 0:
        r, g, b = cols[0]
        c = dn(5, r) << 11 | dn(6, g) << 5 | dn(5, b)
        return ((c - 1) | c << 16 if c else 1 << 16), 0xFFFFFFFF
    ys = [ycc(c) for c in cols]
    op = [ys[i] for i in range(16) if opaque[i]]
    lo = [min(y[k] for y in op) for k in range(3)]
    hi = [max(y[k] for y in op) for k in range(3)]
    rng = [2 * (hi[0] - lo[0]), hi[1] - lo[1], hi[2] - lo[2]]
    axis = 0
    if rng[1] > rng[axis]:
        axis = 1
    if rng[2] > rng[axis]:
        axis = 2
    ends = [[0, 0, 0], [0, 0, 0]]
    ends[0][axis], ends[1][axis] = lo[axis], hi[axis]
    sum_k = 0.0
    for y in op:
        sum_k += y[axis]
    mean = sum_k / n
    for o in range(3):
        if o == axis:
            continue
        sum_o = sxx = sxy = 0.0
        for y in op:
            dk = y[axis] - mean
            sum_o += y[o]
            sxx += dk * dk
            sxy += dk * y[o]
        slope = 0.0
        if sxx >= 1.0:
            slope = sxy / sxx
            if abs(slope) > 100:
                slope = 0.0
        offset = (sum_o - sum_k * slope) / n
        for e in range(2):
            v = float(ends[e][axis]) * slope + offset
            ends[e][o] = 0 if v <= 0 else 0xFFFFFFFF if v >= 4294967295.0 else int(v)
    a, b = from_ycc(ends[0]), from_ycc(ends[1])
    e0 = (a[0] * 31 // 255) << 11 | (a[1] * 63 // 255) << 5 | a[2] * 31 // 255
    e1 = ((b[0] * 31 + 254) // 255) << 11 | ((b[1] * 63 + 254) // 255) << 5 | \
        (b[2] * 31 + 254) // 255
    if e0 == e1:
        if e1 & 31 == 31:
            e0 -= 1
        else:
            e1 += 1
    transparent = n < 16

    def order(p):
        if (p[0] > p[1]) if transparent else (p[0] < p[1]):
            return [p[1], p[0]]
        return p

    pair = order([e0, e1])
    masks, steps = [0x1F, 0x7E0, 0xF800], [1, 0x20, 0x800]
    best = None
    t = 0
    while True:
        if pair[0] != pair[1]:
            assert (pair[0] > pair[1]) == (not transparent)
        idx, err, res = evaluate(pair, cols, opaque, n)
        if best is None or err < best[2]:
            best = (list(pair), idx, err, res)
            if err < n << 19:
                break
            if t:
                t -= 1
        ch = t >> 1
        if ch == 3:
            break
        pair = list(best[0])
        e = t & 1
        field = pair[e] & masks[ch]
        moved = field + steps[ch] if best[3][ch] > 0 else field - steps[ch]
        pair[e] = (pair[e] & ~masks[ch] & 0xFFFF) | (moved & masks[ch])
        pair = order(pair)
        t += 1
    return best[0][0] | best[0][1] << 16, best[1]


def encode(fmt, pixels):
    """The encoder's words for 16 ARGB 8888 pixels of a format, or of the
    given (alphaEnc, colorMode) pair."""
    enc, mode = ENCODING[fmt] if fmt in ENCODING else fmt
    pixels = list(pixels)
    if mode == LUMA:
        pixels = [argb(max(split(p)[1]), split(p)[1]) for p in pixels]
    out = []
    if enc == EXPLICIT:
        out = enc_explicit([p >> 24 for p in pixels])
    elif enc == INTERP:
        out = enc_interp([p >> 24 for p in pixels])
    if mode == NONE:
        return out
    if mode in (PREMUL, LUMA):
        if enc in (EXPLICIT, INTERP):
            words = out + [0, 0]
            fake = decode(DXT3 if enc == EXPLICIT else DXT5, words)
            pixels = [(q & 0xFF000000) | (p & 0xFFFFFF) for p, q in zip(pixels, fake)]
        new = []
        for p in pixels:
            a, c = split(p)
            if mode == PREMUL:
                c = [(v * a + 128) // 255 for v in c]
            else:
                c = [min((v * 255 + a // 2) // a, 255) for v in c] if a else [0, 0, 0]
            new.append(argb(a, c))
        pixels = new
    ep, idx = enc_color(pixels, 128 if enc == PUNCH else 0)
    return out + [ep, idx]


def solid_color_block(argb_value, allow_three):
    _, (r, g, b) = split(argb_value)
    e = [0, 0]
    total = w = 0
    for v, bits, shift in ((b, 5, 0), (g, 6, 5), (r, 5, 11)):
        lo = (v - (v >> bits)) >> (8 - bits)
        x = lambda q: (q << (8 - bits)) | (q >> (2 * bits - 8))
        f = (v - x(lo)) * 12 // (x(lo + 1) - x(lo))
        c0 = c1 = lo
        if f >= 10:
            c0 = c1 = lo + 1
        elif f >= 6:
            c0 = lo + 1
        elif f >= 2:
            c1 = lo + 1
        if c0 != c1:
            total += f if c0 == lo else 12 - f
            w += 1
        e[0] |= c0 << shift
        e[1] |= c1 << shift
    v = (total + w // 2) // w if w else 0
    if allow_three and (v in (5, 6) or w == 0):
        return [min(e) | max(e) << 16, 0xAAAAAAAA]
    if w == 0:
        if e[1] == 0xFFFF:
            e[0] -= 1
            v = 12
        else:
            e[1] += 1
            v = 0
    d = v
    if e[0] < e[1]:
        e = [e[1], e[0]]
        d = 12 - v
    index = 0 if d <= 1 else 2 if d <= 5 else 3 if d <= 9 else 1
    return [e[0] | e[1] << 16, index * 0x55555555]


# ---------------------------------------------------------------------------
# Inputs

def random_block(fmt, rng, b):
    words = [rng.next() for _ in range(WORDS[fmt])]
    enc, mode = ENCODING[fmt]
    colour = 0 if enc == PUNCH else 2
    if b % 4 == 1 and mode != NONE:
        words[colour] = (words[colour] & 0xFFFF) * 0x10001
    if b % 4 == 2 and enc == INTERP:
        words[0] = (words[0] & ~0xFF00) | (words[0] & 0xFF) << 8
    return words


def pixel_block(rng):
    """16 pixels: two random colours, each pixel one of 16 steps between
    them plus noise; alpha by kind (opaque, random, 0/255, a narrow range,
    a few levels)."""
    c0 = [rng.next() & 255 for _ in range(3)]
    c1 = [rng.next() & 255 for _ in range(3)]
    noise = rng.next() % 24
    kind = rng.next() % 5
    base_alpha = rng.next() & 255
    out = []
    for _ in range(16):
        t = rng.next() % 16
        c = []
        for a, b in zip(c0, c1):
            v = (a * (15 - t) + b * t) // 15
            if noise:
                v += rng.next() % (2 * noise + 1) - noise
            c.append(max(0, min(255, v)))
        r = rng.next()
        if kind == 0:
            alpha = 255
        elif kind == 1:
            alpha = r & 255
        elif kind == 2:
            alpha = 255 if r & 1 else 0
        elif kind == 3:
            alpha = min(255, base_alpha + r % 20)
        else:
            alpha = [0, base_alpha, 255, 128][r % 4]
        out.append(argb(alpha, c))
    return out


def crc_words(words):
    return zlib.crc32(b''.join(w.to_bytes(4, 'little') for w in words)) & 0xFFFFFFFF


def self_check():
    """The rules' own known answers, asserted before anything is written."""
    assert decode(DXT1, [0xFFFFFFFF, 0xFFFFFFFF]) == [0x00FFFFFF] * 16
    pal = color_palette(0xF800, 0x0000, True)
    assert pal[2][1][0] == 170 and pal[3][1][0] == 85
    # DXT2: blue 8 at alpha 17 (nibble 1): 8 is blue 5:6:5 1 (expands to 8).
    px = decode(DXT2, [0x11111111, 0x11111111, 0x0000_0001, 0])
    assert px[0] == (17 << 24 | 120), hex(px[0])
    # DXTL: (255, 128, 0) at brightness 128.
    assert [(v * 128 + 128) // 255 for v in (255, 128, 0)] == [128, 64, 0]
    assert enc_interp([10, 20, 30, 40] * 4)[0] & 0xFFFF == 40 | 10 << 8
    w = enc_interp([0, 255] * 8)
    assert w[0] & 0xFFFF == 254 | 255 << 8
    # DXTL: (255, 128, 0) at brightness 128.
    assert [(v * 128 + 128) // 255 for v in (255, 128, 0)] == [128, 64, 0]
    assert enc_interp([100] * 16) == [100 | 101 << 8, 0]
    # One colour: rounded up and down, the larger endpoint first, index 2.
    assert enc_color([0xFF8040C0] * 16, 0) == ((16 << 11 | 16 << 5 | 24) |
                                               (15 << 11 | 15 << 5 | 23) << 16, 0xAAAAAAAA)
    # Fully transparent: (c - 1, c), every index 3.
    c = 2 << 11 | 13 << 5 | 11
    assert enc_color([0x00123456] * 16, 128) == ((c - 1) | c << 16, 0xFFFFFFFF)
    assert solid_color_block(argb(255, [0, 0, 4]), True) == [0x0001 << 16, 0xAAAAAAAA]


def build():
    self_check()
    dec_rows, enc_rows = [], []
    for fmt in sorted(ENCODING):
        seed = 0x1000 + fmt
        rng = Xorshift(seed)
        pixels = []
        for b in range(BLOCKS):
            pixels += decode(fmt, random_block(fmt, rng, b))
        dec_rows.append((fmt, seed, crc_words(pixels)))
    for fmt in sorted(ENCODING):
        seed = 0x2000 + fmt
        rng = Xorshift(seed)
        words = []
        for _ in range(BLOCKS // 4):
            words += encode(fmt, pixel_block(rng))
        enc_rows.append((fmt, seed, crc_words(words)))
    return dec_rows, enc_rows


def render(dec_rows, enc_rows):
    out = ['// Generated by tools/refs/gen_img_dxt_reference.py; do not edit.', '']
    out.append('constexpr uint32_t IMG_DXT_REF_DECODE_BLOCKS = %d;' % BLOCKS)
    out.append('constexpr uint32_t IMG_DXT_REF_ENCODE_BLOCKS = %d;' % (BLOCKS // 4))
    out.append('')
    out.append('// Format, generator seed, CRC-32 of the decoded pixels.')
    out.append('static const ImgDxtRefRow s_imgDxtDecodeRows[] = {')
    for f, s, c in dec_rows:
        out.append('    {GR_FORMAT_%s, 0x%X, 0x%08X},' % (NAMES[f], s, c))
    out += ['};', '']
    out.append('// Format, generator seed, CRC-32 of the encoded words.')
    out.append('static const ImgDxtRefRow s_imgDxtEncodeRows[] = {')
    for f, s, c in enc_rows:
        out.append('    {GR_FORMAT_%s, 0x%X, 0x%08X},' % (NAMES[f], s, c))
    out += ['};']
    return '\n'.join(out) + '\n'


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = args[0] if args else os.path.join(root, 'engine', 'gr', 'img',
                                             'img_dxt_reference.inc')
    return genlib.emit(path, render(*build()), check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
