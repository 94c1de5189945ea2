#!/usr/bin/env python3
"""Writes terrain data streams for the terrain tests and benchmarks, in both
forms, deterministically from a seed, with the Python standard library only.

Written from the terrain data format, apart from the client's decoder:
- the stream: u32 0x87821134, u32 version 17, then the records parameters
  (tag 0), heights (1), tile ids (2), tile list (4), tile types (5), tile bits
  (3), intensity (9, bloated form only), shadows (7), shiny parameters
  (3, optional), end (255). The stored form has a bare tag byte before each
  record's content; the bloated form a tag byte and a u32 byte count;
- stored parameters, 9 bytes: view distance in chunks | 0x80, 96, chunks
  down - 1, chunks across - 1, light angle code (pi/2 = 254), u16 colour,
  ambient and diffuse codes (x 2 / 255); bloated: u32 dims.x, u32 dims.y,
  f32 view distance, f32 angle, u16 colour, f32 ambient, f32 diffuse;
- heights are cut into 32 x 32 chunks of 4 x 4 blocks: a two-level integer
  Haar transform per block whose first coefficient is sent raw (base1 +
  width1 bits) and whose fifteen others are coded with a canonical Huffman
  code of the chunk (symbol = coefficient + 512, 1023 = escape followed by
  value - base2 in width2 bits); a chunk starts with base1 (16 bits),
  width1 - 1 (4), base2 (16), width2 - 1 (4), then the table: 8 bits W, 18
  counts of W + 1 bits, the symbols in 10 bits each; every chunk ends on a
  byte boundary; bits go most significant first;
- per-sample records (heights as f32, tile ids, intensity) list the samples
  chunk after chunk, each chunk as 32 rows of 32; tile bits are 2 bits a
  sample, four to a byte, 8 bytes a chunk row;
- packed lists: 8 bits count, 3 bits width, the values, byte boundary;
- shadows: per chunk u32 n, n bytes of run-length code of a 272 x 272 bit
  image, 128 bytes of cell mask. A row is runs of alternating bits starting
  with 0; byte v < 255 is a run of v then a toggle, 255 a run of 254 without;
- intensity: per sample, four triangle normals around the sample from its
  neighbours 96 units away (edges use the sample's own height), each scaled by
  the fast reciprocal square root of base/rtl/math.h (its table from
  gen_math_tables.py) and normalised exactly, summed, scaled by the fast
  reciprocal square root of its squared length, dotted with the light
  direction (cos a, 0, sin a), clamped to [0, 1]: 255 (1 - (1 - d)^4),
  rounded; all in single precision as the client computes it.

Commands:
  gen_terrain.py set --out DIR
      t64 and t512: <name>.stored, <name>.bloated, <name>.heights (f32
      rows), <name>.tileids (rows), <name>.tilebits (rows of dims.x / 4),
      <name>.bounds (f32 min, max per chunk), <name>.intensity (rows),
      <name>.txt (dims, rect, tile count, light angle, whether the shiny
      record is there, and the offset of each record as tag:offset in the
      stored and the bloated form).
  gen_terrain.py corpus --out DIR
      Seeds of the fuzz targets terrainbloat and terrainimport (in
      DIR/<target>/): two bytes, chunks across and down less one, then a
      stored or a bloated stream, whole, cut, or with another version.
  gen_terrain.py bench --out FILE --dims N
      A stored stream of N x N samples (N a multiple of 32) for the bench.
  gen_terrain.py --check
      Whether the committed seeds of the fuzz targets (tools/fuzz/corpus/
      terrainbloat, terrainimport) are what the corpus command makes today;
      exit code 1 when one differs or is missing.
"""
import argparse
import heapq
import math
import os
import struct
import sys
import tempfile

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("tables",)]
import gen_math_tables  # noqa: E402

MAGIC = 0x87821134
VERSION = 17
XY = 96.0
SHADOW_BITS = 272
SHADOW_STRIDE = 34

_, RSQRT_TABLE, _ = gen_math_tables.build_tables()


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def bits_f32(b):
    return struct.unpack("<f", struct.pack("<I", b & 0xFFFFFFFF))[0]


class Rng:
    def __init__(self, seed):
        self.state = seed % 0x7FFFFFFF or 123459876

    def next(self):
        self.state = self.state * 48271 % 0x7FFFFFFF
        return self.state

    def below(self, n):
        return self.next() % n

    def unit(self):
        return self.next() / 0x7FFFFFFF


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        assert 0 <= value < (1 << n), (value, n)
        for i in range(n - 1, -1, -1):
            self.bits.append(value >> i & 1)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def data(self):
        self.align()
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            v = 0
            for b in self.bits[i:i + 8]:
                v = v << 1 | b
            out.append(v)
        return bytes(out)


# --------------------------------------------------------------------------
# Heights.

def make_heights(rng, w, h):
    """Integer heights: smooth noise with a ramp, a cliff and a plateau."""
    waves = [(rng.unit() * 0.05 + 0.01, rng.unit() * 0.05 + 0.01, rng.unit() * 6.3, 150 + rng.below(500))
             for _ in range(4)]
    cliff_x = w // 3 + rng.below(max(1, w // 3))
    plateau = (w // 2, h // 2, max(4, w // 6))
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            v = sum(a * math.sin(fx * x + fy * y + ph) for fx, fy, ph, a in waves)
            v += -4.0 * y  # a ramp toward smaller heights (higher ground)
            if x >= cliff_x:
                v -= 900  # a cliff
            dx, dy = x - plateau[0], y - plateau[1]
            if dx * dx + dy * dy < plateau[2] ** 2:
                v = -1500.0  # a plateau
            row.append(int(round(v)))
        out.append(row)
    return out


def haar_forward4(p, q, r, s):
    """Inverse of (a, b, c, d) -> (a-b-c, a-b+c, a+b-d, a+b+d), rounded."""
    c = (q - p) // 2
    d = (s - r) // 2
    lo = (p + q) // 2  # a - b
    hi = (r + s) // 2  # a + b
    a = (lo + hi) // 2
    b = hi - a
    return a, b, c, d


def haar_inverse4(a, b, c, d):
    return a - b - c, a - b + c, a + b - d, a + b + d


def block_forward(samples):
    """4 x 4 samples (rows) -> coefficients A[16] (columns, then rows)."""
    bm = [0] * 16
    for j in range(4):
        bm[4 * j:4 * j + 4] = haar_forward4(*samples[4 * j:4 * j + 4])
    a = [0] * 16
    for i in range(4):
        col = haar_forward4(bm[i], bm[4 + i], bm[8 + i], bm[12 + i])
        for k in range(4):
            a[4 * k + i] = col[k]
    return a


def block_inverse(a):
    bm = [0] * 16
    for i in range(4):
        col = haar_inverse4(a[i], a[4 + i], a[8 + i], a[12 + i])
        for k in range(4):
            bm[4 * k + i] = col[k]
    c = [0] * 16
    for j in range(4):
        c[4 * j:4 * j + 4] = haar_inverse4(*bm[4 * j:4 * j + 4])
    return c


def huffman_lengths(freq):
    """Code lengths of a Huffman code over the symbols with freq > 0."""
    symbols = [s for s in sorted(freq) if freq[s]]
    if len(symbols) == 1:
        return {symbols[0]: 1}
    heap = [(freq[s], i, [s]) for i, s in enumerate(symbols)]
    heapq.heapify(heap)
    depth = {s: 0 for s in symbols}
    n = len(heap)
    while len(heap) > 1:
        f1, _, a = heapq.heappop(heap)
        f2, _, b = heapq.heappop(heap)
        for s in a + b:
            depth[s] += 1
        heapq.heappush(heap, (f1 + f2, n, a + b))
        n += 1
    assert max(depth.values()) <= 18
    return depth


def canonical_codes(lengths):
    """Symbols in canonical order and their codes."""
    order = sorted(lengths, key=lambda s: (lengths[s], s))
    codes = {}
    code = 0
    prev = 1
    for s in order:
        L = lengths[s]
        while prev < L:
            code <<= 1
            prev += 1
        codes[s] = (code, L)
        code += 1
    # The client doubles the code after every length, also the first.
    return order, codes


def encode_chunk(blocks):
    """blocks: 64 coefficient lists, block rows from the top. Returns bytes."""
    firsts = [a[0] for a in blocks]
    base1 = min(firsts)
    width1 = max(1, (max(firsts) - base1).bit_length())
    escapes = [v for a in blocks for v in a[1:] if not -512 <= v <= 510]
    if escapes:
        base2 = min(escapes)
        width2 = max(1, (max(escapes) - base2).bit_length())
    else:
        base2, width2 = 0, 1
    assert -32768 <= base1 < 32768 and -32768 <= base2 < 32768 and width1 <= 16 and width2 <= 16
    freq = {}
    for a in blocks:
        for v in a[1:]:
            s = v + 512 if -512 <= v <= 510 else 1023
            freq[s] = freq.get(s, 0) + 1
    lengths = huffman_lengths(freq)
    order, codes = canonical_codes(lengths)
    counts = [0] * 19
    for s in order:
        counts[lengths[s]] += 1
    w = BitWriter()
    w.put(base1 & 0xFFFF, 16)
    w.put(width1 - 1, 4)
    w.put(base2 & 0xFFFF, 16)
    w.put(width2 - 1, 4)
    w.align()
    count_bits = max(1, max(counts).bit_length())
    w.put(count_bits - 1, 8)
    for L in range(1, 19):
        w.put(counts[L], count_bits)
    for s in order:
        w.put(s, 10)
    for a in blocks:
        w.put(a[0] - base1, width1)
        for v in a[1:]:
            if -512 <= v <= 510:
                code, L = codes[v + 512]
                w.put(code, L)
            else:
                code, L = codes[1023]
                w.put(code, L)
                w.put(v - base2, width2)
    return w.data()


def encode_heights(heights, w, h):
    """The stored height stream and the heights the decoder must produce."""
    out = bytearray()
    decoded = [[0] * w for _ in range(h)]
    for cy in range(h // 32):
        for cx in range(w // 32):
            blocks = []
            for by in range(8):
                for bx in range(8):
                    x0, y0 = 32 * cx + 4 * bx, 32 * cy + 4 * by
                    samples = [heights[y0 + j][x0 + k] for j in range(4) for k in range(4)]
                    a = block_forward(samples)
                    c = block_inverse(a)
                    for j in range(4):
                        for k in range(4):
                            decoded[y0 + j][x0 + k] = c[4 * j + k]
                    blocks.append(a)
            out += encode_chunk(blocks)
    return bytes(out), decoded


# --------------------------------------------------------------------------
# Lists, shadows.

def packed_list(values, width):
    w = BitWriter()
    w.put(len(values), 8)
    w.put(width, 3)
    for v in values:
        w.put(v, width)
    return w.data()


def shadow_encode(image):
    out = bytearray()
    for r in range(SHADOW_BITS):
        row = image[r]
        if row[0]:
            out.append(0)
        runs = []
        cur, n = row[0], 0
        for b in row:
            if b != cur:
                runs.append(n)
                cur, n = b, 0
            n += 1
        runs.append(n)
        for L in runs:
            while L > 254:
                out.append(255)
                L -= 254
            if L:
                out.append(L)
    return bytes(out)


def make_shadow(rng, kind):
    if kind == 0:
        return [[0] * SHADOW_BITS for _ in range(SHADOW_BITS)]
    cx, cy, rad = rng.below(SHADOW_BITS), rng.below(SHADOW_BITS), 20 + rng.below(120)
    img = []
    for y in range(SHADOW_BITS):
        row = []
        for x in range(SHADOW_BITS):
            inside = (x - cx) ** 2 + (y - cy) ** 2 < rad * rad
            stripe = kind == 2 and (x // 9 + y // 13) % 5 == 0
            row.append(1 if inside or stripe else 0)
        img.append(row)
    return img


# --------------------------------------------------------------------------
# Intensity, in single precision.

def fast_rsqrt(v):
    b = f32_bits(v)
    return bits_f32((RSQRT_TABLE[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000) & 0xFFFFFFFF)


def sub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]), f32(a[2] - b[2]))


def cross(a, b):
    return (f32(f32(a[1] * b[2]) - f32(a[2] * b[1])), f32(f32(a[2] * b[0]) - f32(a[0] * b[2])),
            f32(f32(a[0] * b[1]) - f32(a[1] * b[0])))


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def unit_normal(p, q, r):
    n = cross(sub(r, q), sub(p, q))
    s = fast_rsqrt(dot(n, n))
    n = (f32(n[0] * s), f32(n[1] * s), f32(n[2] * s))
    length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
    return (f32(n[0] / length), f32(n[1] / length), f32(n[2] / length))


def sample_intensity(h, left, up, right, down, light):
    c, w_, u = (0.0, 0.0, h), (-XY, 0.0, left), (0.0, -XY, up)
    e, d = (XY, 0.0, right), (0.0, XY, down)
    total = (0.0, 0.0, 0.0)
    for p, q, r in ((u, c, w_), (u, e, c), (w_, c, d), (c, e, d)):
        n = unit_normal(p, q, r)
        total = (f32(total[0] + n[0]), f32(total[1] + n[1]), f32(total[2] + n[2]))
    r = fast_rsqrt(dot(total, total))
    dd = f32(f32(f32(total[2] * r) * light[2]) + f32(f32(total[0] * r) * light[0]))
    dd = min(max(dd, 0.0), 1.0)
    dark = f32(1.0 - dd)
    dark2 = f32(dark * dark)
    v = f32(255.0 * f32(1.0 - f32(dark2 * dark2)))
    return f32_bits(f32(v + 12582912.0)) & 0x3FFFFF


def intensity_rows(heights, w, h, angle):
    light = (f32(math.cos(angle)), 0.0, f32(math.sin(angle)))
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            v = float(heights[y][x])
            left = float(heights[y][x - 1]) if x else v
            right = float(heights[y][x + 1]) if x + 1 < w else v
            up = float(heights[y - 1][x]) if y else v
            down = float(heights[y + 1][x]) if y + 1 < h else v
            row.append(sample_intensity(v, left, up, right, down, light))
        out.append(row)
    return out


# --------------------------------------------------------------------------
# Streams.

def block_order(rows, w, h):
    """Row lists -> a flat list in block order."""
    out = []
    for cy in range(h // 32):
        for cx in range(w // 32):
            for r in range(32):
                out.extend(rows[32 * cy + r][32 * cx:32 * cx + 32])
    return out


def rec_stored(tag, content):
    return bytes([tag]) + content


def rec_bloated(tag, content):
    return struct.pack("<BI", tag, len(content)) + content


def make_terrain(seed, w, h, shiny=True):
    rng = Rng(seed)
    view = 1 + rng.below(20)
    angle_code = 60 + rng.below(150)
    colour = rng.below(0x10000)
    ambient_code, diffuse_code = rng.below(256), rng.below(256)
    params_stored = bytes([0x80 | view, 96, h // 32 - 1, w // 32 - 1, angle_code]) + struct.pack(
        "<HBB", colour, ambient_code, diffuse_code)
    angle = f32(f32(angle_code * f32(282.74335)) / 45720.0)
    params_bloated = struct.pack("<IIffHff", w, h, f32(view * 3072.0), angle, colour,
                                 f32(f32(ambient_code * 2.0) / 255.0), f32(f32(diffuse_code * 2.0) / 255.0))

    heights = make_heights(rng, w, h)
    height_stream, decoded = encode_heights(heights, w, h)

    ntiles = 3 + rng.below(10)
    tile_ids = [[(decoded[y][x] // 97 + x // 40 + y // 53) % ntiles for x in range(w)] for y in range(h)]
    rank_width = 3
    ranks = [rng.below(8) for _ in range(ntiles)]
    types = [rng.below(128) for _ in range(ntiles)]
    variants = [[(x * 7 + y * 3 + (decoded[y][x] & 1)) % 4 for x in range(w)] for y in range(h)]
    # Tile bits by chunk: 32 rows of 8 bytes, sample x in bits 2 (x % 4).
    bits_by_chunk = bytearray()
    for cy in range(h // 32):
        for cx in range(w // 32):
            for r in range(32):
                y = 32 * cy + r
                for b in range(8):
                    v = 0
                    for k in range(4):
                        v |= variants[y][32 * cx + 4 * b + k] << (2 * k)
                    bits_by_chunk.append(v)
    bits_rows = bytearray()
    for y in range(h):
        for b in range(w // 4):
            v = 0
            for k in range(4):
                v |= variants[y][4 * b + k] << (2 * k)
            bits_rows.append(v)

    shadow_content = bytearray()
    kinds = {}
    for i in range((w // 32) * (h // 32)):
        kind = i % 3
        if kind not in kinds:
            code = shadow_encode(make_shadow(rng, kind))
            kinds[kind] = code
        code = kinds[kind]
        mask = bytes(rng.below(256) for _ in range(128))
        shadow_content += struct.pack("<I", len(code)) + code + mask

    shiny_content = bytes([rng.below(256)]) + struct.pack("<ffff", 1.5, -320.0, 900.0, 0.75)

    ids_block = bytes(block_order(tile_ids, w, h))
    heights_block = block_order(decoded, w, h)
    intensity = intensity_rows(decoded, w, h, angle)
    records = [
        (0, params_stored, params_bloated),
        (1, height_stream, struct.pack(f"<{w * h}f", *heights_block)),
        (2, ids_block, ids_block),
        (4, packed_list(ranks, rank_width), bytes([ntiles] + ranks)),
        (5, packed_list(types, 7), bytes([ntiles] + types)),
        (3, bytes(bits_by_chunk), bytes(bits_by_chunk)),
        (9, None, bytes(block_order(intensity, w, h))),
        (7, bytes(shadow_content), bytes(shadow_content)),
    ]
    if shiny:
        records.append((3, shiny_content, shiny_content))
    records.append((255, b"", b""))
    stored = bytearray(struct.pack("<II", MAGIC, VERSION))
    bloated = bytearray(struct.pack("<II", MAGIC, VERSION))
    stored_at, bloated_at = [], []
    for tag, s_content, b_content in records:
        if s_content is not None:
            stored_at.append(f"{tag}:{len(stored)}")
            stored += rec_stored(tag, s_content)
        bloated_at.append(f"{tag}:{len(bloated)}")
        bloated += rec_bloated(tag, b_content)
    stored, bloated = bytes(stored), bytes(bloated)

    # Chunk bounds over 33 x 33 samples; the extra column and row copy the
    # last interior ones.
    def at(x, y):
        return decoded[min(y, h - 1)][min(x, w - 1)]
    bounds = bytearray()
    for cy in range(h // 32):
        for cx in range(w // 32):
            vals = [at(x, y) for y in range(32 * cy, 32 * cy + 33) for x in range(32 * cx, 32 * cx + 33)]
            bounds += struct.pack("<ff", min(vals), max(vals))

    x0, y1 = -48.0 * w, 48.0 * h
    info = [f"dims {w} {h}", f"rect {x0!r} {y1 - XY * h!r} {x0 + XY * w!r} {y1!r}", f"tiles {ntiles}",
            f"angle {angle!r}", f"shiny {int(shiny)}", "stored " + " ".join(stored_at),
            "bloated " + " ".join(bloated_at)]
    files = {
        "stored": stored,
        "bloated": bloated,
        "heights": struct.pack(f"<{w * h}f", *[v for row in decoded for v in row]),
        "tileids": bytes(v for row in tile_ids for v in row),
        "tilebits": bytes(bits_rows),
        "bounds": bytes(bounds),
        "intensity": bytes(v for row in intensity for v in row),
    }
    return files, info


def bench_stream(n, seed=7):
    """A stored stream of n x n samples whose chunks repeat a few generated ones
    (heights, tile ids and shadows); every chunk is coded on its own."""
    rng = Rng(seed)
    heights = make_heights(rng, 256, 256)
    protos = []
    for cy in range(8):
        for cx in range(8):
            blocks = []
            for by in range(8):
                for bx in range(8):
                    x0, y0 = 32 * cx + 4 * bx, 32 * cy + 4 * by
                    blocks.append(block_forward([heights[y0 + j][x0 + k] for j in range(4) for k in range(4)]))
            protos.append(encode_chunk(blocks))
    g = n // 32
    stream = b"".join(protos[i % len(protos)] for i in range(g * g))
    params = bytes([0x88, 96, g - 1, g - 1, 127]) + struct.pack("<HBB", 0x7BEF, 80, 150)
    ids = bytes((i // 7) % 8 for i in range(1024)) * (g * g)
    code = shadow_encode(make_shadow(rng, 1))
    shadow = (struct.pack("<I", len(code)) + code + bytes(128)) * (g * g)
    out = struct.pack("<II", MAGIC, VERSION)
    out += rec_stored(0, params) + rec_stored(1, stream) + rec_stored(2, ids)
    out += rec_stored(4, packed_list(list(range(8)), 3)) + rec_stored(5, packed_list(list(range(8)), 7))
    out += rec_stored(3, bytes(n * n // 4)) + rec_stored(7, shadow) + bytes([255])
    return out


SETS = [("t64", 11, 64, 64, False), ("t512", 12, 512, 512, True)]


def corpus(out_dir):
    """Seeds of the terrainbloat and terrainimport fuzz targets: two bytes
    (chunks across - 1, chunks down - 1), then a stream."""
    seeds = {"terrainbloat": {}, "terrainimport": {}}
    for name, seed, w, h, shiny in [("c32x64", 21, 32, 64, True), ("c64", 22, 64, 64, False)]:
        files, _ = make_terrain(seed, w, h, shiny)
        prefix = bytes([w // 32 - 1, h // 32 - 1])
        stored, bloated = files["stored"], files["bloated"]
        seeds["terrainbloat"][name] = prefix + stored
        seeds["terrainbloat"][name + "_cut"] = prefix + stored[:len(stored) // 3]
        seeds["terrainbloat"][name + "_v16"] = prefix + stored[:4] + struct.pack("<I", 16) + stored[8:]
        seeds["terrainimport"][name] = prefix + bloated
        seeds["terrainimport"][name + "_cut"] = prefix + bloated[:len(bloated) - 40]
    for target, items in seeds.items():
        folder = os.path.join(out_dir, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in items.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def check_corpus():
    """Whether the committed seeds are what the corpus command makes today."""
    with tempfile.TemporaryDirectory() as made:
        corpus(made)
        stale = []
        for target in sorted(os.listdir(made)):
            for name in sorted(os.listdir(os.path.join(made, target))):
                try:
                    with open(os.path.join(CORPUS, target, name), "rb") as f:
                        committed = f.read()
                except OSError:
                    committed = None
                with open(os.path.join(made, target, name), "rb") as f:
                    if f.read() != committed:
                        stale.append(f"{target}/{name}")
    if stale:
        print(f"{CORPUS}: {', '.join(stale)} out of date; run gen_terrain.py corpus --out {CORPUS}")
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", nargs="?", choices=["set", "bench", "corpus"])
    parser.add_argument("--out")
    parser.add_argument("--dims", type=int, default=4096)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.check:
        return check_corpus()
    if not args.command or not args.out:
        parser.error("a command and --out are required")
    if args.command == "corpus":
        corpus(args.out)
        return 0
    if args.command == "bench":
        with open(args.out, "wb") as f:
            f.write(bench_stream(args.dims))
        return 0
    os.makedirs(args.out, exist_ok=True)
    for name, seed, w, h, shiny in SETS:
        files, info = make_terrain(seed, w, h, shiny)
        for ext, data in files.items():
            with open(os.path.join(args.out, f"{name}.{ext}"), "wb") as f:
                f.write(data)
        with open(os.path.join(args.out, f"{name}.txt"), "w", encoding="ascii", newline="\n") as f:
            f.write("\n".join(info) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
