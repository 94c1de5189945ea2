#!/usr/bin/env python3
"""Writes map files for the tests, benchmarks and the running client,
deterministically from a seed, with the Python standard library only.

Written from the map file format, apart from the client's readers:
- a map file is a chunk container: b"ffkb", one container-type byte, then
  chunks {u32 id, u32 byte count, data}, little-endian;
- a chunk id is kind | chunk type << 24 | stage << 28 (chunk type 0 data,
  1 dependencies; stage 0 raw, 1 stripped, 2 bloated);
- the archive's stream 0 holds the stripped map: container type 1, every
  chunk at stage 1;
- Header (kind 0): u32 0x39871124, u32 version 3;
- Map Parameters (kind 12): u32 0x5943EEEF, u8 version 2, f32 x0 y0 x1 y1,
  u32 flags (format level in the top byte), u32 guid[4] each XOR-ed with
  the name mask of the map's file name: (StrHashI(name[1:]) * 2) ^
  StrHashI(name), StrHashI being the case-insensitive string hash below;
- dependency list (chunk type 1 of a kind): u32 0x29939830, u8 version 1,
  then UTF-16LE names of 1 to 259 characters, each with its terminator.

Each kind that the client learns to read gets its writer in KIND_WRITERS.

Commands:
  gen_map.py map --seed N --name HEXNAME --out FILE [--expect FILE]
      One map. HEXNAME is the map's file name as UTF-16 code units in hex,
      joined by '.', e.g. 1234.0105 for an archive id path. The expectation
      file lists, one per line, what a reader must find:
        name <hex units>
        chunk <id hex> <byte count>
        rect <x0> <y0> <x1> <y1>          (floats as repr of the f32 value)
        flags <stored hex> <imported hex>
        guid <w0> <w1> <w2> <w3>           (hex, unscrambled)
        deps <chunk id hex> <file id hex>...
  gen_map.py masks --out FILE
      The name masks of a table of names: per line the name's code units in
      hex joined by '.', then the mask in hex.
  gen_map.py corpus --out DIR
      Seeds of the map fuzz target: maps from a few seeds and corrupted
      forms of them.
  gen_map.py set --out DIR
      The maps the tests read: seed<N>.map and seed<N>.expect for a fixed
      list of seeds, and masks.txt.
  gen_map.py paths --out DIR
      Full Path chunks of generated trapezoid tilings (path_small,
      path_medium, path_large: <name>.chunk) and what a reader must find in
      them (<name>.info: rect, map count, trapezoids per map, checksum,
      obstacle circles).
  gen_map.py pathcorpus --out DIR
      Seeds of the path import fuzz target: small generated Path chunks and
      broken forms of them.
  gen_map.py --check
      Whether the committed seeds of the map and path import fuzz targets
      (tools/fuzz/corpus/map, tools/fuzz/corpus/pathimport) are what the
      corpus and pathcorpus commands make today; exit code 1 when one
      differs or is missing.
"""
import argparse
import math
import os
import struct
import sys
import tempfile
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "map")
PATH_CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "pathimport")

RIFF_SIGNATURE = b"ffkb"
RIFF_TYPE_MAP = 1

STAGE_RAW, STAGE_STRIP, STAGE_BLOAT = 0, 1, 2
CHUNK_DATA, CHUNK_DEPS = 0, 1

KIND_HEADER = 0
KIND_TERRAIN = 2
KIND_PROPS = 4
KIND_PARAMS = 12
KIND_SOUND = 18
KIND_CUBEMAP = 19

HEADER_MAGIC = 0x39871124
HEADER_VERSION = 3
PARAMS_MAGIC = 0x5943EEEF
PARAMS_VERSION = 2
DEPS_SIGNATURE = 0x29939830
DEPS_VERSION = 1
CHUNK_UNITS = 3072.0
FILE_ID_MAX = 0xFE010000

HASH_TABLE = [
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
]
MASK32 = 0xFFFFFFFF


class ParkMiller:
    """Minimal-standard generator, multiplier 48271, modulus 2^31 - 1."""

    def __init__(self, seed):
        self.state = seed % 0x7FFFFFFF or 123459876

    def next(self):
        self.state = self.state * 48271 % 0x7FFFFFFF
        return self.state

    def below(self, n):
        return self.next() % n

    def word(self):
        return (self.next() << 1 ^ self.next() >> 15) & MASK32


def str_hash_i(units):
    """Case-insensitive string hash over UTF-16 code units (a-z folded)."""
    h, a, r = 0xE2C15C9D, 0x2170A28A, 0x325D1EAE
    for c in units:
        if 0x61 <= c <= 0x7A:
            c -= 0x20
        h = ((h << 3) ^ c) & MASK32
        a = (a + HASH_TABLE[h & 15]) & MASK32
        r ^= (a + h) & MASK32
    return r


def name_mask(units):
    assert units, "a map file name has at least one character"
    return ((str_hash_i(units[1:]) * 2) & MASK32) ^ str_hash_i(units)


def id_path(file_id, stream=0):
    """The archive id path of a file id as UTF-16 code units."""
    assert 0 < file_id <= FILE_ID_MAX
    units = [(file_id - 1) % 0xFF00 + 0x100, (file_id - 1) // 0xFF00 + 0x100]
    if stream:
        units.append(0x100 | stream)
    return units


def chunk_id(kind, chunk_type, stage):
    return kind | chunk_type << 24 | stage << 28


def f32(value):
    """The value as the nearest f32, back as a Python float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def units_hex(units):
    return ".".join(f"{u:04x}" for u in units)


def hex_units(text):
    return [int(part, 16) for part in text.split(".")] if text else []


# --------------------------------------------------------------------------
# Chunk contents.

def header_chunk(version=HEADER_VERSION):
    return struct.pack("<II", HEADER_MAGIC, version)


def params_chunk(rect, flags, guid, name_units):
    mask = name_mask(name_units)
    return (struct.pack("<IB", PARAMS_MAGIC, PARAMS_VERSION) + struct.pack("<4f", *rect)
            + struct.pack("<I", flags) + struct.pack("<4I", *[(w ^ mask) & MASK32 for w in guid]))


def deps_chunk(names, signature=DEPS_SIGNATURE, version=DEPS_VERSION):
    out = struct.pack("<IB", signature, version)
    for units in names:
        out += struct.pack(f"<{len(units) + 1}H", *units, 0)
    return out


def container(chunks, riff_type=RIFF_TYPE_MAP):
    out = RIFF_SIGNATURE + bytes([riff_type])
    for cid, data in chunks:
        out += struct.pack("<II", cid, len(data)) + data
    return out


# --------------------------------------------------------------------------
# A map from a seed.

def imported_flags(flags):
    level = flags >> 24
    if level == 0:
        return flags | 1 << 24
    if level >= 3:
        return flags | 0x20
    return flags


def make_map(seed, name_units):
    """The chunks of a stripped map and what a reader must find in them."""
    rng = ParkMiller(seed)
    cx, cy = 1 + rng.below(8), 1 + rng.below(8)
    # The rectangle: whole chunks, usually centred as the client's empty maps
    # are, sometimes shifted by whole chunks.
    ox, oy = -(cx // 2) - rng.below(2), -(cy // 2) - rng.below(2)
    rect = [f32(ox * CHUNK_UNITS), f32(oy * CHUNK_UNITS), f32((ox + cx) * CHUNK_UNITS),
            f32((oy + cy) * CHUNK_UNITS)]
    level = rng.below(5)
    flags = level << 24 | rng.below(0x10000) & ~0x20
    guid = [rng.word() for _ in range(4)]

    chunks = [(chunk_id(KIND_HEADER, CHUNK_DATA, STAGE_STRIP), header_chunk()),
              (chunk_id(KIND_PARAMS, CHUNK_DATA, STAGE_STRIP), params_chunk(rect, flags, guid, name_units))]
    expect = [f"name {units_hex(name_units)}",
              f"rect {rect[0]!r} {rect[1]!r} {rect[2]!r} {rect[3]!r}",
              f"flags {flags:08x} {imported_flags(flags):08x}",
              "guid " + " ".join(f"{w:08x}" for w in guid)]
    for kind in (KIND_TERRAIN, KIND_PROPS, KIND_SOUND):
        count = rng.below(5)
        if not count:
            continue
        ids = [0x100 + rng.below(0xFFFF00) for _ in range(count)]
        cid = chunk_id(kind, CHUNK_DEPS, STAGE_STRIP)
        chunks.append((cid, deps_chunk([id_path(i) for i in ids])))
        expect.append(f"deps {cid:08x} " + " ".join(f"{i:x}" for i in ids))
    expect += [f"chunk {cid:08x} {len(data)}" for cid, data in chunks]
    return chunks, expect


# --------------------------------------------------------------------------
# Path maps: full (bloated) Path chunks of generated trapezoid tilings.
#
# Written from the Path chunk format, apart from the client's reader: a
# 12-byte header {u32 magic 0xEEFE704C, u32 version 12, u32 sequence}, then
# sized records {u8 tag, u32 byte count, content}: 7 start points, 8 path
# maps (u32 map count, then per map the records 0, 11, 1, 2, 3, 4, 5, 6, 10,
# 9), 12 prop list, 13 obstacle grid, 14 checksum, 255 end. The checksum is
# zlib's CRC-32 of the content of tag 8 XOR that of tag 13.
#
# The ground map is a grid of rows; row r lies between y[r] and y[r + 1] and
# is cut into trapezoids by slanted lines through the grid vertices
# x[r][c] (bottom) and x[r + 1][c] (top), so that a trapezoid shares its top
# edge with the one above it. Holes are trapezoids left out (walls around
# them). Each bridge map is one row of trapezoids that continues a ground
# row to the left of the ground's left side, joined to the ground's first
# trapezoid of that row by a pair of portals. The point-location structure
# is a balanced tree of Y nodes between the rows over, per row, a balanced
# tree of X nodes along the slanted lines; the root is the first Y node.

PATH_MAGIC = 0xEEFE704C
PATH_VERSION = 12
NONE32 = 0xFFFFFFFF
NO_PORTAL = 0xFFFF
FIRST_Y = 0x40000000
FIRST_SINK = 0x80000000
KIND_PATH = 8
OBSTACLE_CELL = 1024.0
OBSTACLE_MARGIN = 100.0


def rec(tag, data):
    return struct.pack("<BI", tag, len(data)) + data


class GridMap:
    """One path map: a grid of rows of trapezoids and what the chunk needs."""

    def __init__(self, xs, ys, holes):
        self.xs, self.ys, self.holes = xs, ys, holes  # xs[r][c] for r in 0..rows, c in 0..cols
        self.rows, self.cols = len(ys) - 1, len(xs[0]) - 1
        self.index = {}  # (r, c) -> trapezoid index
        for r in range(self.rows):
            for c in range(self.cols):
                if (r, c) not in holes:
                    self.index[(r, c)] = len(self.index)
        self.portal_left = {}   # (r, c) -> portal index
        self.portal_right = {}
        self.portals = []       # (trapezoid refs, other map, key, flags)
        self.start_points = []

    def vertex(self, r, c):
        return r * (self.cols + 1) + c

    def trapezoids(self):
        out = []
        for (r, c), i in sorted(self.index.items(), key=lambda kv: kv[1]):
            above = self.index.get((r + 1, c), NONE32)
            below = self.index.get((r - 1, c), NONE32)
            out.append(struct.pack("<4I2H6f", above, NONE32, below, NONE32,
                                   self.portal_left.get((r, c), NO_PORTAL), self.portal_right.get((r, c), NO_PORTAL),
                                   self.ys[r + 1], self.ys[r], self.xs[r + 1][c], self.xs[r + 1][c + 1],
                                   self.xs[r][c], self.xs[r][c + 1]))
        return out

    def nodes(self):
        """X, Y and sink node records; the root is Y node 0."""
        xnodes, ynodes, sinks = [], [], []

        def new_y(vertex):
            ynodes.append([vertex, NONE32, NONE32])
            return len(ynodes) - 1

        def new_x(r, c):
            xnodes.append([self.vertex(r + 1, c), self.vertex(r, c), NONE32, NONE32])
            return len(xnodes) - 1

        def row_tree(r, lo, hi):
            if hi - lo == 1:
                if (r, lo) not in self.index:
                    return NONE32
                sinks.append(self.index[(r, lo)])
                return FIRST_SINK + len(sinks) - 1
            mid = (lo + hi) // 2
            n = new_x(r, mid)
            xnodes[n][2] = row_tree(r, lo, mid)
            xnodes[n][3] = row_tree(r, mid, hi)
            return n

        def row_root(r):
            outer = new_x(r, 0)          # left of the first line: outside
            inner = new_x(r, self.cols)  # right of the last line: outside
            xnodes[outer][3] = inner
            xnodes[inner][2] = row_tree(r, 0, self.cols)
            return outer

        def rows_tree(lo, hi):
            if hi - lo == 1:
                return row_root(lo)
            mid = (lo + hi) // 2
            n = new_y(self.vertex(mid, 0))
            ynodes[n][2] = rows_tree(lo, mid)
            ynodes[n][1] = rows_tree(mid, hi)
            return FIRST_Y + n

        root = new_y(self.vertex(0, 0))        # below the bottom row: outside
        top = new_y(self.vertex(self.rows, 0))  # above the top row: outside
        ynodes[root][1] = FIRST_Y + top
        ynodes[top][2] = rows_tree(0, self.rows)
        return xnodes, ynodes, sinks

    def records(self):
        vertices = [(self.xs[r][c], self.ys[r]) for r in range(self.rows + 1) for c in range(self.cols + 1)]
        traps = self.trapezoids()
        xnodes, ynodes, sinks = self.nodes()
        refs = []
        portals = b""
        for trap_refs, other, key, flags in self.portals:
            portals += struct.pack("<4HB", len(trap_refs), len(refs), other, key, flags)
            refs += trap_refs
        header = struct.pack("<8I", len(self.start_points), len(vertices), len(traps), len(xnodes), len(ynodes),
                             len(sinks), len(self.portals), len(refs))
        return (rec(0, header) +
                rec(11, b"".join(struct.pack("<2f", *p) for p in self.start_points)) +
                rec(1, b"".join(struct.pack("<2f", *v) for v in vertices)) +
                rec(2, b"".join(traps)) +
                rec(3, bytes([1])) +
                rec(4, b"".join(struct.pack("<4I", *n) for n in xnodes)) +
                rec(5, b"".join(struct.pack("<3I", *n) for n in ynodes)) +
                rec(6, b"".join(struct.pack("<I", s) for s in sinks)) +
                rec(10, b"".join(struct.pack("<I", t) for t in refs)) +
                rec(9, portals))


def obstacle_grid(rect, circles):
    """Tag 13's content: the circles sorted into 1024-unit cells, row 0 at
    the top of the rect; a cell lists each circle whose square, grown by
    100 units, overlaps it."""
    x0, y0, x1, y1 = rect
    width = int(math.ceil((x1 - x0) / OBSTACLE_CELL))
    height = int(math.ceil((y1 - y0) / OBSTACLE_CELL))
    cells = [[] for _ in range(width * height)]
    for cx, cy, radius in circles:
        left = max(x0, cx - radius - OBSTACLE_MARGIN)
        right = min(x1, cx + radius + OBSTACLE_MARGIN)
        bottom = max(y0, cy - radius - OBSTACLE_MARGIN)
        top = min(y1, cy + radius + OBSTACLE_MARGIN)
        if radius == 0 or right <= left or top <= bottom:
            continue
        for row in range(int(math.floor((y1 - top) / OBSTACLE_CELL)), int(math.ceil((y1 - bottom) / OBSTACLE_CELL))):
            for col in range(int(math.floor((left - x0) / OBSTACLE_CELL)),
                             int(math.ceil((right - x0) / OBSTACLE_CELL))):
                cells[row * width + col].append((cx, cy, radius))
    flat, head = [], b""
    for cell in cells:
        head += struct.pack("<BH", len(cell), len(flat))
        flat += cell
    return struct.pack("<3H", width, height, len(flat)) + head + b"".join(struct.pack("<3f", *c) for c in flat)


def make_path(seed, rows, cols, bridges, hole_rate=0.08, obstacles=6):
    """A full Path chunk and a description of it (lines of text)."""
    rng = ParkMiller(seed)
    width, x_origin, y_origin = 64.0, -(cols * 64.0) / 2, -(rows * 64.0) / 2
    ys, y = [], y_origin
    for _ in range(rows + 1):
        ys.append(f32(y))
        y += 48 + rng.below(49)
    xs = [[f32(x_origin + c * width + (rng.below(33) - 16)) for c in range(cols + 1)] for _ in range(rows + 1)]
    bridge_rows = sorted(set(rng.below(rows) for _ in range(bridges)))[:bridges]
    holes = set()
    for r in range(rows):
        for c in range(cols):
            if c and rng.below(1000) < hole_rate * 1000:
                holes.add((r, c))
    ground = GridMap(xs, ys, holes)
    ground.start_points = [((xs[0][1] + xs[1][2]) / 2, (ys[0] + ys[1]) / 2)]
    maps = [ground]
    props = [0xFFFF]
    for k, r in enumerate(bridge_rows):
        n = 2 + rng.below(2)
        bxs = [[f32(xs[r + i][0] - (n - c) * width) for c in range(n + 1)] for i in range(2)]
        bridge = GridMap(bxs, [ys[r], ys[r + 1]], set())
        key = 100 + k
        ground.portal_left[(r, 0)] = len(ground.portals)
        ground.portals.append(([ground.index[(r, 0)]], len(maps), key, 0))
        bridge.portal_right[(0, n - 1)] = 0
        bridge.portals.append(([bridge.index[(0, n - 1)]], 0, key, 4 if k % 3 == 2 else 0))
        maps.append(bridge)
        props.append(5 + k // 2)
    all_x = [x for m in maps for row in m.xs for x in row]
    rect = [f32(min(all_x) - 256), f32(ys[0] - 256), f32(max(all_x) + 256), f32(ys[-1] + 256)]
    circles = []
    for _ in range(obstacles):
        cx = f32(rect[0] + 300 + rng.below(int(rect[2] - rect[0] - 600)))
        cy = f32(rect[1] + 300 + rng.below(int(rect[3] - rect[1] - 600)))
        circles.append((cx, cy, f32(10 + rng.below(40))))
    tag8 = struct.pack("<I", len(maps)) + b"".join(m.records() for m in maps)
    tag13 = obstacle_grid(rect, circles)
    checksum = zlib.crc32(tag8) ^ zlib.crc32(tag13)
    starts = ground.start_points
    chunk = (struct.pack("<3I", PATH_MAGIC, PATH_VERSION, seed) +
             rec(7, struct.pack("<H", len(starts)) + b"".join(struct.pack("<2f", *p) for p in starts)) +
             rec(8, tag8) +
             rec(12, struct.pack(f"<{1 + len(props)}H", len(props), *props)) +
             rec(13, tag13) +
             rec(14, struct.pack("<IB", checksum, 0)) +
             rec(255, b""))
    info = [f"rect {rect[0]!r} {rect[1]!r} {rect[2]!r} {rect[3]!r}",
            f"maps {len(maps)}",
            "trapezoids " + " ".join(str(len(m.index)) for m in maps),
            f"checksum {checksum:08x}"]
    info += [f"circle {c[0]!r} {c[1]!r} {c[2]!r}" for c in circles]
    return chunk, info


# The path maps the tests and the benchmark read: (name, seed, rows, columns,
# bridges, hole rate). The ground of "large" holds 100,000 trapezoids.
PATH_SETS = [("path_small", 7, 4, 5, 2, 0.08), ("path_medium", 11, 40, 50, 5, 0.08),
             ("path_large", 13, 250, 400, 8, 0.0)]


def write_paths(out_dir, names=None):
    for name, seed, rows, cols, bridges, holes in PATH_SETS:
        if names and name not in names:
            continue
        chunk, info = make_path(seed, rows, cols, bridges, holes)
        write(os.path.join(out_dir, f"{name}.chunk"), chunk)
        write_lines(os.path.join(out_dir, f"{name}.info"), info)


# --------------------------------------------------------------------------
# Name masks.

MASK_NAMES = [
    [ord(c) for c in "a"],
    [ord(c) for c in "FILT"],
    [ord(c) for c in "filt"],
    [ord(c) for c in "Maps\\Ascalon.map"],
    [ord(c) for c in "maps/zz_test-01.dat"],
    id_path(1),
    id_path(0x12345),
    id_path(0x12345, 1),
    id_path(FILE_ID_MAX),
    [0x00E9, 0x00C9, 0x0041],
    [0xFFFF, 0x0001],
]


def mask_lines():
    return [f"{units_hex(units)} {name_mask(units):08x}" for units in MASK_NAMES]


# --------------------------------------------------------------------------
# Sets and corpora.

TEST_SEEDS = [(1, id_path(0x2E5A)), (2, id_path(0x1F00D, 1)), (3, [ord(c) for c in "maps\\dev.map"]),
              (4, id_path(7)), (5, id_path(0x123456))]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def write_lines(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def records(rng, depth=0):
    """Tagged records of the sized stages, nested at random."""
    out = b""
    for _ in range(1 + rng.below(4)):
        tag = rng.below(256)
        if depth < 2 and rng.below(3) == 0:
            data = records(rng, depth + 1)
        else:
            data = bytes(rng.below(256) for _ in range(rng.below(12)))
        out += struct.pack("<BI", tag, len(data)) + data
    return out


def corpus(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for seed, name in TEST_SEEDS[:3]:
        chunks, _ = make_map(seed, name)
        write(os.path.join(out_dir, f"map_seed{seed}"), container(chunks))
    name = id_path(0x2E5A)
    base = dict(make_map(1, name)[0])
    hdr = chunk_id(KIND_HEADER, CHUNK_DATA, STAGE_STRIP)
    par = chunk_id(KIND_PARAMS, CHUNK_DATA, STAGE_STRIP)
    dep = chunk_id(KIND_TERRAIN, CHUNK_DEPS, STAGE_STRIP)
    good_params = base[par]
    cases = {
        "header_version2": {hdr: header_chunk(2)},
        "header_short": {hdr: header_chunk()[:7]},
        "params_40": {par: good_params[:40]},
        "params_5000_wide": {par: params_chunk([0.0, 0.0, 5000.0, 3072.0], 3 << 24, [1, 2, 3, 4], name)},
        "params_reversed": {par: params_chunk([3072.0, 0.0, 0.0, 3072.0], 3 << 24, [1, 2, 3, 4], name)},
        "deps_short": {dep: deps_chunk([])[:4]},
        "deps_old_signature": {dep: deps_chunk([id_path(9)], signature=0x76981124)},
        "deps_version2": {dep: deps_chunk([id_path(9)], version=2)},
        "deps_long_name": {dep: deps_chunk([[0x41] * 260])},
        "deps_fragment": {dep: deps_chunk([id_path(9)]) + struct.pack("<2H", 0x141, 0x142)},
        "deps_disk_path": {dep: deps_chunk([[ord(c) for c in "C:\\Windows\\win.ini"]])},
        "deps_unc_path": {dep: deps_chunk([[ord(c) for c in "\\\\host\\share\\x"]])},
    }
    for label, replace in cases.items():
        chunks = dict(base)
        chunks.update(replace)
        write(os.path.join(out_dir, f"map_{label}"), container(list(chunks.items())))
    # Bare chunk bytes (no container): the target runs every reader on them.
    rng = ParkMiller(99)
    write(os.path.join(out_dir, "records_nested"), records(rng))
    write(os.path.join(out_dir, "records_huge_count"), struct.pack("<BI", 7, 0xFFFFFFF0) + b"\0" * 4)


def path_corpus(out_dir):
    """Seeds of the path import fuzz target: small generated chunks and
    broken forms of them."""
    os.makedirs(out_dir, exist_ok=True)
    tiny, _ = make_path(3, 2, 2, 1, 0.0, 1)
    write(os.path.join(out_dir, "path_tiny"), tiny)
    small, _ = make_path(7, 4, 5, 2, 0.08)
    write(os.path.join(out_dir, "path_small"), small)
    # The first X node of the tiny map pointed back at the root (a cycle).
    tag8 = 12 + 5 + struct.unpack_from("<I", tiny, 13)[0]
    at = tag8 + 9
    for tag in (0, 11, 1, 2, 3):
        at += 5 + struct.unpack_from("<I", tiny, at + 1)[0]
    cyclic = bytearray(tiny)
    struct.pack_into("<I", cyclic, at + 5 + 8, FIRST_Y)
    write(os.path.join(out_dir, "path_cyclic"), bytes(cyclic))
    write(os.path.join(out_dir, "path_cut"), tiny[:len(tiny) // 2])
    write(os.path.join(out_dir, "path_fast_save"), tiny[:8] + struct.pack("<I", 0xFFFFFFFF) + tiny[12:])


def check_corpus():
    stale = []
    for folder, make, command in ((CORPUS, corpus, "corpus"), (PATH_CORPUS, path_corpus, "pathcorpus")):
        with tempfile.TemporaryDirectory() as made:
            make(made)
            for name in sorted(os.listdir(made)):
                try:
                    with open(os.path.join(folder, name), "rb") as f:
                        committed = f.read()
                except OSError:
                    committed = None
                with open(os.path.join(made, name), "rb") as f:
                    if f.read() != committed:
                        stale.append(f"{folder}/{name} (gen_map.py {command} --out {folder})")
    if stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", nargs="?", choices=["map", "masks", "corpus", "set", "paths", "pathcorpus"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--name", default="2f59.0100")
    parser.add_argument("--out")
    parser.add_argument("--expect")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.check:
        return check_corpus()
    if not args.command or not args.out:
        parser.error("a command and --out are required")
    if args.command == "map":
        chunks, expect = make_map(args.seed, hex_units(args.name))
        write(args.out, container(chunks))
        if args.expect:
            write_lines(args.expect, expect)
    elif args.command == "masks":
        write_lines(args.out, mask_lines())
    elif args.command == "corpus":
        corpus(args.out)
    elif args.command == "pathcorpus":
        path_corpus(args.out)
    elif args.command == "paths":
        os.makedirs(args.out, exist_ok=True)
        write_paths(args.out)
    else:
        os.makedirs(args.out, exist_ok=True)
        for seed, name in TEST_SEEDS:
            chunks, expect = make_map(seed, name)
            write(os.path.join(args.out, f"seed{seed}.map"), container(chunks))
            write_lines(os.path.join(args.out, f"seed{seed}.expect"), expect)
        write_lines(os.path.join(args.out, "masks.txt"), mask_lines())
    return 0


if __name__ == "__main__":
    sys.exit(main())
