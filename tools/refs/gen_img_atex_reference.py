#!/usr/bin/env python3
"""Generates engine/gr/img/img_atex_reference.inc: files of the engine's own
compressed texture format (ATEX, and ATTX with its terrain borders) written
by an encoder and read back by a decoder written here from the format's
rules alone (nothing is taken from the C++ code), for the test of
engine/gr/img/imgatex.cpp.

A case's blocks come from the xorshift32 generator the tests share
(gen_img_dxt_reference.Xorshift): per block one kind word, then every word of
a random block. A structured image replaces parts of the block by its kind
(the kind word's top three bits): 1 the clear colour part {0xFFFFFFFE,
0xFFFFFFFF}; 2 an alpha part of alpha 0; 3 and 4 an alpha part of one value
(A or B); 5 and 6 a colour part of one exact 5:6:5 colour (C or D, the
solid block of the block encoder's rule); any other kind keeps the random
block. Each row holds the file's length and CRC-32, the CRC-32 of the blocks
the decoder gives back (all levels in turn), and for the smaller cases the
whole file and its runs (level, pass, type, length) in stream order.

Before writing, the script checks that its decoder gives back every block of
every case (borders: the mirrors of their sources) and the format's own edge
cases.

Usage: gen_img_atex_reference.py [--check] [output path]
"""

import os
import sys
import zlib

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "lib")]
import genlib
from gen_img_dxt_reference import (DXT1, DXT2, DXT3, DXT4, DXT5, DXTA, DXTL, DXTN, NAMES,
                                   Xorshift, solid_color_block)

FOURCC = {f: NAMES[f].encode() for f in NAMES}
CLEAR, EXPLICIT, INTERP, SOLID, BORDERS = 0x1, 0x2, 0x4, 0x8, 0x10
HEADER_BITS = {CLEAR: 0, EXPLICIT: 4, INTERP: 8, SOLID: 24}
TERRAIN_BORDERS = 0xC0000003
MAX_RUN = 18
SOLID_ROUNDS = 8

ALPHA_EXPLICIT = (0x9, 0x5)
ALPHA_INTERP = (0x9A, 0x33)
SOLID_565 = (0x7BEF, 0x1234)


def has_first(fmt):
    return fmt != DXT1


def has_color(fmt):
    return fmt != DXTA


def stride(fmt):
    return 4 if has_first(fmt) and has_color(fmt) else 2


def color_word(fmt):
    return 2 if has_first(fmt) else 0


def alpha_pass(fmt):
    if fmt in (DXT2, DXT3):
        return EXPLICIT
    if fmt in (DXT4, DXT5, DXTA, DXTL):
        return INTERP
    return 0


def level_dims(dims, level):
    return max(1, dims[0] >> level), max(1, dims[1] >> level)


def block_count(d):
    return ((d[0] + 3) // 4) * ((d[1] + 3) // 4)


def terrain(fmt, d):
    return fmt in (DXT2, DXT3) and d == (256, 256)


def is_border(p):
    return (1 << (p & 31)) & TERRAIN_BORDERS != 0


def border_blocks():
    return [y * 64 + x for y in range(64) for x in range(64) if is_border(x) or is_border(y)]


BORDER_SET = set(border_blocks())


# ---------------------------------------------------------------------------
# Colours and alphas of trivial blocks

def expand565(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return [(b << 3) | (b >> 2), (g << 2) | (g >> 4), (r << 3) | (r >> 2)]


def pack(alpha, bgr):
    return alpha << 24 | bgr[2] << 16 | bgr[1] << 8 | bgr[0]


def color_of_index(endpoints, i):
    c0, c1 = endpoints & 0xFFFF, endpoints >> 16
    x0, x1 = expand565(c0), expand565(c1)
    if i == 0:
        return pack(255, x0)
    if i == 1:
        return pack(255, x1)
    if c0 > c1:
        w = (2, 1) if i == 2 else (1, 2)
        return pack(255, [(w[0] * a + w[1] * b + 1) // 3 for a, b in zip(x0, x1)])
    return pack(255 if i == 2 else 0, [(a + b + 1) // 2 for a, b in zip(x0, x1)])


def interp_alpha(a0, a1, i):
    if i < 2:
        return (a0, a1)[i]
    if a0 > a1:
        return ((8 - i) * a0 + (i - 1) * a1 + 3) // 7
    if i >= 6:
        return (0, 255)[i - 6]
    return ((6 - i) * a0 + (i - 1) * a1 + 2) // 5


def uniform_alpha(pass_, part):
    """(uniform, value) of a first part."""
    if pass_ == EXPLICIT:
        nibbles = [(part[k // 8] >> (4 * (k % 8))) & 15 for k in range(16)]
        return len(set(nibbles)) == 1, nibbles[0]
    bits = part[0] >> 16 | part[1] << 16
    codes = [(bits >> (3 * k)) & 7 for k in range(16)]
    return len(set(codes)) == 1, interp_alpha(part[0] & 255, (part[0] >> 8) & 255, codes[0])


def solid_color(part):
    """The colour of a colour part of one shared index, or None."""
    if part[1] not in (0, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF):
        return None
    return color_of_index(part[0], part[1] & 3)


# ---------------------------------------------------------------------------
# Bit stream

class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        self.bits += [(value >> (n - 1 - k)) & 1 for k in range(n)]

    def words(self):
        bits = self.bits + [0] * (-len(self.bits) % 32)
        return [int(''.join(map(str, bits[k:k + 32])), 2) for k in range(0, len(bits), 32)]


class BitReader:
    def __init__(self, words):
        self.bits = [(w >> (31 - k)) & 1 for w in words for k in range(32)]
        self.pos = 0

    def get(self, n):
        v = 0
        for _ in range(n):
            v = v << 1 | (self.bits[self.pos] if self.pos < len(self.bits) else 0)
            self.pos = min(self.pos + 1, len(self.bits))
        return v

    def words_used(self):
        return (self.pos + 31) // 32


def run_code(length):
    if length == 1:
        return 1, 1
    if length == MAX_RUN:
        return 1, 2
    return 17 - length, 6


def type_code(pass_, t):
    if pass_ in (CLEAR, SOLID):
        return t, 1
    return (0, 1) if t == 0 else (1 + t, 2)


def runs_of(types):
    runs, i = [], 0
    while i < len(types):
        n = 1
        while i + n < len(types) and n < MAX_RUN and types[i + n] == types[i]:
            n += 1
        runs.append((types[i], n))
        i += n
    return runs


def read_run(r):
    if r.get(1):
        return 1
    if r.get(1):
        return MAX_RUN
    return 17 - r.get(4)


def read_type(r, pass_):
    if pass_ in (CLEAR, SOLID):
        return r.get(1)
    return 1 + r.get(1) if r.get(1) else 0


# ---------------------------------------------------------------------------
# Encoder

def stored_solid(candidate, dxt1):
    c = t = candidate
    for _ in range(SOLID_ROUNDS):
        block = solid_color_block(c, dxt1)
        t = color_of_index(block[0], block[1] & 3)
        if t == c:
            break
        c = t
    return t & 0xFFFFFF


def encode_level(fmt, magic, level, d, blocks, runs_out):
    n = len(blocks)
    mask_a, mask_c = [False] * n, [False] * n
    flags = 0
    w = BitWriter()
    cw = color_word(fmt)
    if magic == b'ATTX' and level == 0 and terrain(fmt, d):
        flags |= BORDERS
        for b in border_blocks():
            mask_a[b] = mask_c[b] = True

    def run_pass(pass_, header, type_of):
        nonlocal flags
        mask = mask_c if pass_ in (CLEAR, SOLID) else mask_a
        cand = [b for b in range(n) if not mask[b]]
        types = [type_of(blocks[b]) for b in cand]
        runs = runs_of(types)
        cost = HEADER_BITS[pass_] + sum(run_code(k)[1] + type_code(pass_, t)[1] for t, k in runs)
        supplied = sum(k for t, k in runs if t)
        if cost >= 64 * supplied:
            return
        flags |= pass_
        w.put(header, HEADER_BITS[pass_])
        for t, k in runs:
            w.put(*run_code(k))
            w.put(*type_code(pass_, t))
            runs_out.append((level, pass_, t, k))
        for b, t in zip(cand, types):
            if t:
                if pass_ in (CLEAR, SOLID):
                    mask_c[b] = True
                if pass_ != SOLID:
                    mask_a[b] = True

    if fmt == DXT1:
        run_pass(CLEAR, 0, lambda blk: int(blk[1] == 0xFFFFFFFF and
                                           (blk[0] & 0xFFFF) <= blk[0] >> 16))
    ap = alpha_pass(fmt)
    if ap:
        counts, best, best_count = {}, 0, 0
        for b in range(n):
            if mask_a[b]:
                continue
            uniform, v = uniform_alpha(ap, blocks[b][:2])
            if uniform and v:
                counts[v] = counts.get(v, 0) + 1
                if counts[v] > best_count:
                    best, best_count = v, counts[v]

        def alpha_type(blk):
            uniform, v = uniform_alpha(ap, blk[:2])
            if not uniform:
                return 0
            return 1 if v == 0 else 2 if v == best else 0
        run_pass(ap, best, alpha_type)
    if has_color(fmt):
        colors = {}
        for b in range(n):
            if mask_c[b]:
                continue
            c = solid_color(blocks[b][cw:cw + 2])
            if c is not None and c >> 24:
                colors[c] = colors.get(c, 0) + 1
        candidate = 0
        if colors:
            top = max(colors.values())
            candidate = min(c for c in colors if colors[c] == top)
        # The decoder puts the block of the stored colour in place of each
        # supplied block: only blocks of the colour it shows are supplied.
        stored = stored_solid(candidate, fmt == DXT1)
        block = solid_color_block(stored, fmt == DXT1)
        shown = color_of_index(block[0], block[1] & 3)
        run_pass(SOLID, stored, lambda blk: int(solid_color(blk[cw:cw + 2]) == shown))

    words = w.words()
    if has_first(fmt):
        for b in range(n):
            if not mask_a[b]:
                words += blocks[b][:2]
    if has_color(fmt):
        for k in range(2):
            words += [blocks[b][cw + k] for b in range(n) if not mask_c[b]]
    return flags, words


def encode(fmt, magic, dims, levels):
    out = magic + FOURCC[fmt] + dims[0].to_bytes(2, 'little') + dims[1].to_bytes(2, 'little')
    runs = []
    for level, blocks in enumerate(levels):
        d = level_dims(dims, level)
        flags, words = encode_level(fmt, magic, level, d, blocks, runs)
        raw = block_count(d) * stride(fmt) * 4
        assert 8 + 4 * len(words) <= 8 + raw
        out += (8 + 4 * len(words)).to_bytes(4, 'little') + flags.to_bytes(4, 'little')
        out += b''.join(x.to_bytes(4, 'little') for x in words)
    return out, runs


# ---------------------------------------------------------------------------
# Decoder

def le32(data, at):
    return int.from_bytes(data[at:at + 4], 'little')


def probe(data):
    """(format, dims, levels) or None."""
    if len(data) < 20 or data[:4] not in (b'ATEX', b'ATTX'):
        return None
    fmt = [f for f in FOURCC if FOURCC[f] == data[4:8]]
    if not fmt:
        return None
    dims = (int.from_bytes(data[8:10], 'little'), int.from_bytes(data[10:12], 'little'))
    levels, at = 0, 12
    while at != len(data):
        if not dims[0] >> levels and not dims[1] >> levels:
            break
        if at + 8 > len(data):
            return None
        size, flags = le32(data, at), le32(data, at + 4)
        if size <= 8 or at + size > len(data) or flags >= 32:
            return None
        at += size
        levels += 1
    return fmt[0], dims, levels


def mirror_h(blk):
    out = list(blk)
    for k in range(2):
        out[k] = 0
        for row in range(2):
            for n in range(4):
                out[k] |= ((blk[k] >> (16 * row + 4 * n)) & 15) << (16 * row + 4 * (3 - n))
    out[3] = 0
    for row in range(4):
        for n in range(4):
            out[3] |= ((blk[3] >> (8 * row + 2 * n)) & 3) << (8 * row + 2 * (3 - n))
    return out


def mirror_v(blk):
    rot = lambda x: ((x << 16) | (x >> 16)) & 0xFFFFFFFF
    return [rot(blk[1]), rot(blk[0]), blk[2], int.from_bytes(blk[3].to_bytes(4, 'little'), 'big')]


def decode_level(fmt, d, flags, words):
    n = block_count(d)
    blocks = [[0] * stride(fmt) for _ in range(n)]
    mask_a, mask_c = [False] * n, [False] * n
    cw = color_word(fmt)
    r = BitReader(words if flags else [])
    borders = flags & BORDERS and terrain(fmt, d)
    if borders:
        for b in border_blocks():
            mask_a[b] = mask_c[b] = True

    def read_pass(pass_, supply):
        mask = mask_c if pass_ in (CLEAR, SOLID) else mask_a
        b = 0
        while b < n and mask[b]:
            b += 1
        while b < n:
            length, t = read_run(r), None
            t = read_type(r, pass_)
            k = 0
            while k < length and b < n:
                if t:
                    supply(blocks[b], t)
                    mask[b] = True
                    if pass_ == CLEAR:
                        mask_a[b] = True
                k += 1
                b += 1
                while b < n and mask[b]:
                    b += 1

    if flags & CLEAR and fmt == DXT1:
        def clear(blk, t):
            blk[0], blk[1] = 0xFFFFFFFE, 0xFFFFFFFF
        read_pass(CLEAR, clear)
    ap = alpha_pass(fmt)
    if ap and flags & ap:
        v = r.get(HEADER_BITS[ap])

        def alpha(blk, t):
            if ap == EXPLICIT:
                blk[0] = blk[1] = 0 if t == 1 else v * 0x11111111
            else:
                blk[0], blk[1] = (0 if t == 1 else v | v << 8), 0
        read_pass(ap, alpha)
    if has_color(fmt) and flags & SOLID:
        solid = solid_color_block(r.get(24), fmt == DXT1)

        def paint(blk, t):
            blk[cw], blk[cw + 1] = solid
        read_pass(SOLID, paint)

    raw = words[r.words_used():]
    raw.reverse()
    take = lambda: raw.pop() if raw else 0
    if has_first(fmt):
        for b in range(n):
            if not mask_a[b]:
                blocks[b][0] = take()
                blocks[b][1] = take()
    if has_color(fmt):
        for k in range(2):
            for b in range(n):
                if not mask_c[b]:
                    blocks[b][cw + k] = take()
    if borders:
        for b in border_blocks():
            x, y = b % 64, b // 64
            sx, sy = x ^ 3 if is_border(x) else x, y ^ 3 if is_border(y) else y
            assert not is_border(sx) and not is_border(sy)
            blk = blocks[sy * 64 + sx]
            if is_border(x):
                blk = mirror_h(blk)
            if is_border(y):
                blk = mirror_v(blk)
            blocks[b] = list(blk)
    return blocks


def decode(data):
    fmt, dims, levels = probe(data)
    out, at = [], 12
    for level in range(levels):
        size, flags = le32(data, at), le32(data, at + 4)
        words = [le32(data, at + 8 + 4 * k) for k in range((size - 8) // 4)]
        out.append(decode_level(fmt, level_dims(dims, level), flags, words))
        at += size
    return fmt, dims, out


# ---------------------------------------------------------------------------
# Inputs and cases

def exact565(c):
    return pack(255, expand565(c))


def make_levels(fmt, dims, count, seed, structured):
    rng = Xorshift(seed)
    cw, explicit = color_word(fmt), fmt in (DXT2, DXT3)
    levels = []
    for level in range(count):
        blocks = []
        for _ in range(block_count(level_dims(dims, level))):
            kind = rng.next() >> 29
            blk = [rng.next() for _ in range(stride(fmt))]
            if structured:
                if kind == 1 and has_color(fmt):
                    blk[cw:cw + 2] = [0xFFFFFFFE, 0xFFFFFFFF]
                elif 2 <= kind <= 4 and has_first(fmt):
                    v = 0 if kind == 2 else (ALPHA_EXPLICIT if explicit else ALPHA_INTERP)[kind - 3]
                    blk[:2] = [v * 0x11111111] * 2 if explicit else [v | v << 8, 0]
                elif kind in (5, 6) and has_color(fmt):
                    blk[cw:cw + 2] = solid_color_block(exact565(SOLID_565[kind - 5]), fmt == DXT1)
            blocks.append(blk)
        levels.append(blocks)
    return levels


def crc_blocks(levels):
    crc = 0
    for blocks in levels:
        crc = zlib.crc32(b''.join(w.to_bytes(4, 'little') for blk in blocks for w in blk), crc)
    return crc & 0xFFFFFFFF


# name, format, magic, dims, levels, seed, structured, full file and runs
CASES = []
for _f in sorted(NAMES):
    CASES.append(('%s structured 32 x 24' % NAMES[_f], _f, b'ATEX', (32, 24), 6, 0x100 + _f, 1,
                  True))
for _f in sorted(NAMES):
    CASES.append(('%s random 64 x 64' % NAMES[_f], _f, b'ATEX', (64, 64), 7, 0x200 + _f, 0,
                  False))
for _f in (DXT1, DXT5, DXTN):
    CASES.append(('%s structured 70 x 46' % NAMES[_f], _f, b'ATEX', (70, 46), 7, 0x300 + _f, 1,
                  False))
CASES += [
    ('DXT3 ATTX structured 256 x 256', DXT3, b'ATTX', (256, 256), 2, 0x401, 1, False),
    ('DXT2 ATTX random 256 x 256', DXT2, b'ATTX', (256, 256), 1, 0x402, 0, False),
    ('DXT3 ATEX structured 256 x 256', DXT3, b'ATEX', (256, 256), 1, 0x401, 1, False),
]


# Files whose records are far too short for the dims their header declares,
# as a damaged or crafted file has them: the decoder must give back what the
# format's rules give (zero bits past the stream, zero words past the raw
# data), and the C++ decoder's work must follow the bytes. Name and bytes.
def short_files():
    rng = Xorshift(0x5107)

    def noise(count):
        return b''.join(rng.next().to_bytes(4, 'little') for _ in range(count))

    def file(fourcc, dims, records, magic=b'ATEX'):
        data = magic + fourcc + dims[0].to_bytes(2, 'little') + dims[1].to_bytes(2, 'little')
        for flags, words in records:
            data += (8 + 4 * words).to_bytes(4, 'little') + flags.to_bytes(4, 'little')
            data += noise(words)
        return data

    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, 'tools', 'fuzz', 'regress', 'atex',
                           'short_records_of_a_6144x8192_level'), 'rb') as f:
        finding = f.read()
    return [
        ('DXTA 6144 x 8192 of 344 bytes (a fuzz finding)', finding),
        ('DXT1 2048 x 2048, clear and solid passes', file(b'DXT1', (2048, 2048), [(0x9, 12)])),
        ('DXT5 1024 x 512, three short levels', file(b'DXT5', (1024, 512),
                                                       [(0xC, 10), (0x4, 3), (0, 5)])),
        ('DXT3 ATTX 256 x 256 with borders', file(b'DXT3', (256, 256), [(0x1A, 16)], b'ATTX')),
        ('DXTN 4096 x 16, raw words only', file(b'DXTN', (4096, 16), [(0, 9), (0x8, 2)])),
    ]


def self_check():
    """The format's own cases, asserted before anything is written."""
    # An all-clear DXT1 level: flag 0x1, one run of 16, no raw data.
    clear = [[0xFFFF0000 | b, 0xFFFFFFFF] for b in range(16)]
    data, runs = encode(DXT1, b'ATEX', (16, 16), [clear])
    assert le32(data, 12) == 12 and le32(data, 16) == CLEAR and runs == [(0, CLEAR, 1, 16)]
    assert decode(data)[2][0] == [[0xFFFFFFFE, 0xFFFFFFFF]] * 16
    # 19 blocks of one alpha: runs of 18 and 1; 18 blocks: one run "01".
    for n, expect in ((19, [(0, INTERP, 2, 18), (0, INTERP, 2, 1)]), (18, [(0, INTERP, 2, 18)])):
        blocks = [[0x80 | 0x20 << 8, 0, 0x1234 * b, 0x5678 * b + 1] for b in range(n)]
        data, runs = encode(DXT5, b'ATEX', (4 * n, 4), [blocks])
        assert runs == expect, runs
    # Ties: the alpha that led first; the smaller colour.
    for order, best in (((3, 12, 12, 3), 12), ((3, 12, 3, 12), 3)):
        blocks = [[v * 0x11111111] * 2 + [b + 1, 0x9] for b, v in enumerate(order)]
        data, _ = encode(DXT3, b'ATEX', (16, 4), [blocks])
        assert le32(data, 16) == EXPLICIT and le32(data, 20) >> 28 == best
    blocks = [solid_color_block(exact565(c), True) for c in (0xF800, 0x001F, 0xF800, 0x001F)]
    data, _ = encode(DXT1, b'ATEX', (16, 4), [blocks])
    assert le32(data, 16) == SOLID and le32(data, 20) >> 8 == 0x0000FF
    # DXT1 red 170, between the steps 165 and 173, shown at index 2 of
    # endpoints 173 and 165: the solid block stored for it shows 169, so
    # those blocks stay raw, and blocks that show 169 are supplied.
    red170 = [0xA000A800, 0xAAAAAAAA]
    red169 = solid_color_block(0xA90000, True)
    assert color_of_index(red169[0], red169[1] & 3) == 0xFFA90000
    for blocks, flags in (([red170] * 16, 0), ([red170] * 10 + [red169] * 6, SOLID)):
        data, runs = encode(DXT1, b'ATEX', (4 * len(blocks), 4), [blocks])
        assert le32(data, 16) == flags, runs
        assert decode(data)[2][0] == blocks
    # A record of 8 bytes or flags of 32 are refused; a 1 x 1 stops at one.
    head = b'ATEXDXT1' + (1).to_bytes(2, 'little') * 2
    rec = lambda size, flags: size.to_bytes(4, 'little') + flags.to_bytes(4, 'little')
    assert probe(head + rec(8, 0) + rec(16, 0)) is None
    assert probe(head + rec(16, 32) + bytes(8)) is None
    assert probe(head + (rec(16, 0) + bytes(8)) * 3)[2] == 1


def build():
    self_check()
    rows = []
    for name, fmt, magic, dims, count, seed, structured, full in CASES:
        levels = make_levels(fmt, dims, count, seed, structured)
        data, runs = encode(fmt, magic, dims, levels)
        dfmt, ddims, decoded = decode(data)
        assert (dfmt, ddims, len(decoded)) == (fmt, dims, count), name
        for level, (blocks, back) in enumerate(zip(levels, decoded)):
            for b, (blk, got) in enumerate(zip(blocks, back)):
                if magic == b'ATTX' and level == 0 and terrain(fmt, dims) and b in BORDER_SET:
                    continue
                assert blk == got, (name, level, b)
        rows.append((name, fmt, magic, dims, count, seed, structured, data,
                     crc_blocks(decoded), runs if full else None, full))
    shorts = []
    for name, data in short_files():
        assert probe(data) is not None, name
        shorts.append((name, data, crc_blocks(decode(data)[2])))
    return rows, shorts


def render(built):
    rows, shorts = built
    out = ['// Generated by tools/refs/gen_img_atex_reference.py; do not edit.', '']
    for k, row in enumerate(rows):
        name, fmt, magic, dims, count, seed, structured, data, dcrc, runs, full = row
        if not full:
            continue
        out.append('static const uint8_t s_imgAtexRefFile%d[] = {' % k)
        for at in range(0, len(data), 16):
            out.append('    ' + ' '.join('0x%02X,' % b for b in data[at:at + 16]))
        out.append('};')
        out.append('static const ImgAtexRefRun s_imgAtexRefRuns%d[] = {' % k)
        line = []
        for level, pass_, t, length in runs:
            line.append('{%d, %d, %d, %d},' % (level, pass_, t, length))
            if len(line) == 6:
                out.append('    ' + ' '.join(line))
                line = []
        if line:
            out.append('    ' + ' '.join(line))
        out += ['};', '']
    out.append('// Name, format, magic, width, height, levels, seed, structured, file bytes,')
    out.append('// file CRC-32, CRC-32 of the decoded blocks, file, runs, run count.')
    out.append('static const ImgAtexRefCase s_imgAtexRefCases[] = {')
    for k, row in enumerate(rows):
        name, fmt, magic, dims, count, seed, structured, data, dcrc, runs, full = row
        out.append('    {"%s", GR_FORMAT_%s, %s_MAGIC, %d, %d, %d, 0x%X, %d, %d, 0x%08X, 0x%08X,'
                   % (name, NAMES[fmt], magic.decode(), dims[0], dims[1], count, seed,
                      structured, len(data), zlib.crc32(data) & 0xFFFFFFFF, dcrc))
        if full:
            out.append('     s_imgAtexRefFile%d, s_imgAtexRefRuns%d, %d},' % (k, k, len(runs)))
        else:
            out.append('     nullptr, nullptr, 0},')
    out.append('};')
    out.append('')
    out.append('// Files too short for their dims: name, bytes, CRC-32 of the decoded blocks.')
    for k, (name, data, dcrc) in enumerate(shorts):
        out.append('static const uint8_t s_imgAtexShortFile%d[] = {' % k)
        for at in range(0, len(data), 16):
            out.append('    ' + ' '.join('0x%02X,' % b for b in data[at:at + 16]))
        out.append('};')
    out.append('static const ImgAtexShortCase s_imgAtexShortCases[] = {')
    for k, (name, data, dcrc) in enumerate(shorts):
        out.append('    {"%s", s_imgAtexShortFile%d, %d, 0x%08X},' % (name, k, len(data), dcrc))
    out.append('};')
    return '\n'.join(out) + '\n'


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = args[0] if args else os.path.join(root, 'engine', 'gr', 'img',
                                             'img_atex_reference.inc')
    return genlib.emit(path, render(build()), check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
