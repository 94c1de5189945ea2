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
  gen_map.py zones --out DIR
      Stripped Zones chunks (kind 3) with their dependency lists, the model
      files they name and what a reader must find (see ZONES below).
  gen_map.py zones-corpus --out DIR
      Seeds of the zones fuzz target.
  gen_map.py paths --out DIR
      Full Path chunks of generated trapezoid tilings (path_small,
      path_medium, path_large: <name>.chunk) and what a reader must find in
      them (<name>.info: rect, map count, trapezoids per map, checksum,
      obstacle circles).
  gen_map.py pathcorpus --out DIR
      Seeds of the path import fuzz target: small generated Path chunks and
      broken forms of them.
  gen_map.py environment --out DIR
      Environment chunks (kind 9) with their name lists and what a reader
      must find in them (see ENVIRONMENT below): env<N>.chunk, env<N>.names
      (the list as UTF-16LE), env<N>.expect.
  gen_map.py envcorpus --out DIR
      Seeds of the environment import fuzz target.
  gen_map.py props --out DIR
      Stripped Props chunks (props<N>.chunk) over the names of props.names,
      the collision files of the models they name, and what the expansion
      and import must give (props<N>.expect: prop, point, owner, portal, id
      and texture lines); ground props alone for a whole map bloat
      (bloatmap_props.chunk); a Collision chunk and its path input
      (collision1.chunk, collision1.expect).
  gen_map.py props-corpus --out DIR / collision-corpus --out DIR
      Seeds of the props and collision fuzz targets.
  gen_map.py water --out DIR
      Stripped maps with a Water chunk (see WATER below): water<N>.map and
      water<N>.expect. The set command writes them too.
  gen_map.py visshore --out DIR
      A client map with VisData and Shore chunks (visshore.map), what a
      reader must find in it (visshore.expect, see VISSHORE below), and the
      same map with a broken VisData record (visshore_badvis.map).
  gen_map.py querymodels --out DIR
      Prop model files of the map queries (query_<code>.mdl, see "Prop
      models of the map queries" below).
  gen_map.py skytex --out DIR
      The cloud and sky textures of generated environments (see SKY
      TEXTURES below) and skytex.expect.
  gen_map.py --check
      Whether the committed seeds of the map, zones and path import fuzz
      targets (tools/fuzz/corpus/map, tools/fuzz/corpus/zones,
      tools/fuzz/corpus/pathimport) are what the corpus, zones-corpus and
      pathcorpus commands make today; exit code 1 when one differs or is
      missing.

VISSHORE. See the block "Vis heights and shores" below.

SKY TEXTURES. Uncompressed 32-bit TGA files (image type 2, descriptor 0x28:
eight alpha bits, first row at the top; pixels blue, green, red, alpha):
clouds.tga (the cloud decks' tiling texture, 64 x 64, white with alpha),
sky_ramp.tga (a sky's colour ramp, 4 x 64, opaque, from the zenith in row 0
to the horizon), sky_clouds.tga and sky_high.tga (the sky's inner and outer
cloud layers, 64 x 64, white with alpha), sun.tga (32 x 32, white, alpha
falling from the centre), sky_flat.tga (8 x 8, one opaque colour
0xFF3366CC: the ramp of the sky's pixel test) and, for its second scene,
sky_flat2.tga (0xFFCC6633, the second ramp), sky_veil.tga (0x66FFFFFF, the
outer dome's layer) and sun_flat.tga (0xFFF0C050, the sun), 8 x 8 each. The expectation: "texture <name> <w> <h>" and
"texel <name> <x> <y> <argb hex>" lines for a few texels of each.

WATER. Water (kind 6): u32 version, u8 reflection quality (0 low, any
other value high), the quality counting only at version 1; an empty
content means high quality. Its dependency list names the 32 noise-layer
textures, layer 0 first. The expectation: "quality <0|1>" and "names <n>"
followed by one "name <i> <hex units>" line per listed name.

ENVIRONMENT. u32 magic 0x92991030, u32 version (low half 16, high half 1
for 16-byte sky rows); eight tables {tag byte t, u16 rows, rows of 10, 6,
19, 8, 2, 15 or 16, 57, 4 bytes}; tag 8 the global record {8 u16 row
indexes, u8 sun angle}; tag 9 {u16 count, regions of 8 u16 indexes, s32 x,
s32 y, u32 inner radius, u32 outer radius}; tag 11 {u16 count, {u16 tag,
u16 record (0xFFFF global), u8 flags}}; optional tag 12 {u16 count, {u8
points n, u16 region, n f32 pairs}}; tag 255. The expectation lists per
record the values decoded from its rows, floats as the hex of their f32
bits: "record <i> <field> <value>..." (i -1 for the global record).

ZONES. The Stripped content of a Zones chunk: u32 magic 0x59220320, u8
version 10; tag byte 1, an unread u32, u32 definition count, definitions
{u32 id, UTF-16 name with its 0, u32 layers n, u32 files m, n u32 classes,
n f32 radii, n f32 clearances, n f32 densities, n f32 scale variations, n u8
patterns, n u32 file counts, m f32 cumulative probabilities, m u32 flags};
the parts record {tag 2, u32 byte count, u8 P, P u32 name indexes, the 4-bit
size classes two to a byte, low nibble first}; tag byte 3, an unread u32,
u32 zone count, zones {u32 definition id, u8 seed, u16 altitude A (A *
50000/65536 - 25000), u32 vertex count v, v f32 pairs}; the end record {tag
255, u32 0}. The file names of the definitions' files are the chunk's
dependency list, in order. Coverage (four 2-bit cells a byte, the lowest x
in bits 6-7; 0 outside, 1 boundary, 3 inside) is worked out here from the
polygons themselves (crossing tests, not the client's BSP): a cell of 192
units is 1 when one of its sides crosses the polygon's boundary, 3 when all
four sides lie inside, else 1 when its low corner is inside and 0 when not.
Polygons wind so that the inside is on the positive side of (p - a) x d for
each edge from a along d.
"""
import argparse
import math
import os
import struct
import sys
import tempfile
import zlib

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("content",)]

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "map")
ZONES_CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "zones")
PATH_CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "pathimport")
ENV_CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "envimport")
PROPS_CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "props")
COLLISION_CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "collision")

RIFF_SIGNATURE = b"ffkb"
RIFF_TYPE_MAP = 1

STAGE_RAW, STAGE_STRIP, STAGE_BLOAT = 0, 1, 2
CHUNK_DATA, CHUNK_DEPS = 0, 1

KIND_HEADER = 0
KIND_TERRAIN = 2
KIND_PROPS = 4
KIND_WATER = 6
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
# Water: the map's Water chunk and its 32 noise-layer names.

WATER_LAYERS = 32
# (content, name count): high and low quality with the full list, a later
# version (its quality byte does not count) and an empty content with a
# short list.
WATER_MAPS = [(struct.pack("<IB", 1, 1), 32), (struct.pack("<IB", 1, 0), 32), (struct.pack("<IB", 2, 1), 32),
              (b"", 5)]


def water_map(number):
    """A stripped map holding a Water chunk, and what a reader must find."""
    content, count = WATER_MAPS[number - 1]
    rect = [-CHUNK_UNITS, -CHUNK_UNITS, CHUNK_UNITS, CHUNK_UNITS]
    name = id_path(0x3000 + number)
    names = [id_path(0x4000 + 0x40 * number + i) for i in range(count)]
    chunks = [(chunk_id(KIND_HEADER, CHUNK_DATA, STAGE_STRIP), header_chunk()),
              (chunk_id(KIND_PARAMS, CHUNK_DATA, STAGE_STRIP), params_chunk(rect, 0, [1, 2, 3, 4], name)),
              (chunk_id(KIND_WATER, CHUNK_DATA, STAGE_STRIP), content),
              (chunk_id(KIND_WATER, CHUNK_DEPS, STAGE_STRIP), deps_chunk(names))]
    if not content:
        quality = 1
    else:
        version, = struct.unpack_from("<I", content)
        quality = 1 if version == 1 and len(content) >= 5 and content[4] else 0
    expect = [f"quality {quality}", f"names {count}"]
    expect += [f"name {i} {units_hex(units)}" for i, units in enumerate(names)]
    return chunks, expect


def write_water(out_dir):
    for number in range(1, len(WATER_MAPS) + 1):
        chunks, expect = water_map(number)
        write(os.path.join(out_dir, f"water{number}.map"), container(chunks))
        write_lines(os.path.join(out_dir, f"water{number}.expect"), expect)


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
# Ground-cover zones.

ZONES_MAGIC = 0x59220320
ZONES_VERSION = 10
ZONE_CELL = 192.0
ALTITUDE_STEP = 50000.0 / 65536.0
LEVEL_BASE = [1920, 4416, 7296, 12288, 15360]
PART_SIZES = [(8, 8), (16, 8), (16, 16), (32, 16), (32, 32), (64, 32), (64, 64), (128, 64), (128, 128),
              (256, 128), (256, 256), (512, 256), (512, 512), (1024, 512), (1024, 1024), (2048, 1024)]
# Layer radii of every level: 0 below 9.6, 1 below 19.2, 2 below 38.4, 3 below 76.8, 4 above.
LAYER_RADII = [(2.0, 9.5), (9.7, 19.1), (19.3, 38.3), (38.5, 76.7), (77.0, 160.0)]
MODEL_SHAPES = {
    # name: (skeleton class flags, [(kind, a, b, c)]); names missing here have no collision file.
    "zone_tree.mdl": (0x40, [(0, 40.0, 300.0, 0.0), (1, 25.0, 180.0, 0.0)]),
    "zone_bush.mdl": (0x0, [(0, 100.0, 50.0, 0.0)]),
    "zone_rock.mdl": (0x8, [(1, 12.5, 30.0, 0.0)]),
    "zone_giant.mdl": (0x0, [(0, 2000.0, 10.0, 0.0)]),
    "zone_odd.mdl": (0x40, [(7, 99.0, 99.0, 0.0), (0, 10.0, 700.0, 0.0), (1, 3.0, 4.0, 0.0)]),
}
MODEL_NAMES = sorted(MODEL_SHAPES) + ["zone_missing.mdl"]
PART_NAMES = ["zone_grass_%d.mdl" % i for i in range(5)]


def zone_level(radius):
    for level in range(5):
        if radius < f32(f32(0.1) * 96.0 * (1 << level)):
            return level
    return 4


def zone_distance(level, cls, quality=1):
    d = 2 * quality * LEVEL_BASE[0] if level == 0 and quality >= 2 else LEVEL_BASE[level] * quality
    reduce = {0: 500, 2: 2000}.get(cls, 1000)
    return float(max(d - reduce, d // 2))


def model_expect(name):
    """radius, extent, draw distance and no-fade flag of a model file by the shape rules."""
    if name not in MODEL_SHAPES:
        return 0.0, 0.0, 3000.0, 0
    flags, shapes = MODEL_SHAPES[name]
    radius, extent, draw = 0.0, 0.0, 3000.0
    for kind, a, b, _ in shapes:
        a, b = f32(a), f32(b)
        if kind == 0:
            if extent == 0:
                extent = b
            size = max(f32(2 * a), b)
            d = f32(f32(size * f32(5.2083335)) / f32(0.76732701))
            draw = max(3000.0, d)
            if draw >= 16000.0:
                draw = 16000.0
        elif kind == 1:
            radius, extent = a, b
    return radius, extent, draw, flags >> 6 & 1


def model_files():
    import gen_model
    files = {}
    for name, (flags, shapes) in MODEL_SHAPES.items():
        files[name] = gen_model.collision_file(None, shapes, 0, flags, [], [])
    return files


def make_polygon(rng, rect, count):
    """A star-shaped polygon in the stored winding, vertices off the cell grid."""
    cx = rect[0] + 200 + rng.below(int(rect[2] - rect[0]) - 400) + rng.below(1000) / 1000.0
    cy = rect[1] + 200 + rng.below(int(rect[3] - rect[1]) - 400) + rng.below(1000) / 1000.0
    size = 150 + rng.below(1400)
    angles = sorted(rng.below(1000000) / 1000000.0 * 2 * math.pi for _ in range(count))
    pts = []
    for a in angles:
        r = size * (0.35 + rng.below(650) / 1000.0)
        pts.append((f32(cx + r * math.cos(a) + 0.013), f32(cy + r * math.sin(a) + 0.029)))
    # Angles ascend counter-clockwise: reversed, the inside is on the positive side.
    pts.reverse()
    return pts


def point_inside(pts, x, y):
    """Crossing number."""
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        if (ay > y) != (by > y):
            xc = ax + (y - ay) * (bx - ax) / (by - ay)
            if xc > x:
                inside = not inside
    return inside


def segment_crosses(pts, px, py, qx, qy):
    """Whether segment p-q properly crosses an edge of the polygon."""
    def orient(ax, ay, bx, by, cx, cy):
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        d1 = orient(px, py, qx, qy, ax, ay)
        d2 = orient(px, py, qx, qy, bx, by)
        d3 = orient(ax, ay, bx, by, px, py)
        d4 = orient(ax, ay, bx, by, qx, qy)
        if ((d1 > 0) != (d2 > 0)) and ((d3 > 0) != (d4 > 0)):
            return True
    return False


def coverage(pts, rect):
    """(x0, y0, x1, y1) in cells and the raster bytes of a polygon."""
    min_x = max(min(p[0] for p in pts), rect[0])
    min_y = max(min(p[1] for p in pts), rect[1])
    max_x = min(max(p[0] for p in pts), rect[2])
    max_y = min(max(p[1] for p in pts), rect[3])
    if not (min_x <= max_x and min_y <= max_y):
        return (0, 0, 0, 0), b""
    x0, y0 = math.floor(min_x / ZONE_CELL), math.floor(min_y / ZONE_CELL)
    x1, y1 = math.ceil(max_x / ZONE_CELL), math.ceil(max_y / ZONE_CELL)
    x1 = x0 + 4 * -(-(x1 - x0) // 4)
    out = bytearray((x1 - x0) // 4 * (y1 - y0))
    c = ZONE_CELL
    for y in range(y0, y1):
        for x in range(x0, x1):
            ox, oy = x * c, y * c
            sides = [(ox, oy, ox + c, oy), (ox, oy + c, ox + c, oy + c), (ox, oy + c, ox, oy),
                     (ox + c, oy + c, ox + c, oy)]
            value = None
            all_inside = True
            for px, py, qx, qy in sides:
                if segment_crosses(pts, px, py, qx, qy):
                    value = 1
                    break
                all_inside = all_inside and point_inside(pts, (px + qx) / 2, (py + qy) / 2)
            if value is None:
                value = 3 if all_inside else 1 if point_inside(pts, ox, oy) else 0
            col = x - x0
            out[(y - y0) * ((x1 - x0) // 4) + col // 4] |= value << (6 - 2 * (col % 4))
    return (x0, y0, x1, y1), bytes(out)


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def make_zones(seed, rect, zone_count, extra_vertices=()):
    """A stripped Zones chunk, its dependency names, the expectation lines and
    the Bloated form of the chunk."""
    rng = ParkMiller(seed)
    defs, names, expect = [], [], [f"rect {rect[0]!r} {rect[1]!r} {rect[2]!r} {rect[3]!r}"]
    level0_names = []
    for d, def_id in enumerate((1, 2, 3, 7)):
        layers = []
        for level in range(5):
            lo, hi = LAYER_RADII[level]
            radius = f32(lo + (hi - lo) * rng.below(1000) / 1000.0)
            files = 1 + rng.below(3)
            pool = PART_NAMES if level == 0 else MODEL_NAMES
            chosen = [pool[rng.below(len(pool))] for _ in range(files)]
            probs, acc = [], 0.0
            for i in range(files):
                acc = 1.0 if i == files - 1 else acc + (1.0 - acc) * rng.below(900) / 1000.0
                probs.append(f32(acc))
            layers.append(dict(cls=rng.below(4), radius=radius, clearance=f32(radius * 1.5),
                               density=f32(rng.below(1001) / 1000.0), variation=f32(rng.below(501) / 1000.0),
                               pattern=rng.below(5), files=chosen, probs=probs,
                               flags=[[0, 0x1, 0x2, 0x100, 0x101][rng.below(5)] for _ in chosen]))
            if level == 0:
                level0_names += chosen
        if d == 3:
            layers.append(dict(cls=1, radius=f32(5.0), clearance=f32(0.0), density=f32(0.5), variation=f32(0.0),
                               pattern=0, files=[], probs=[], flags=[]))
        defs.append((def_id, "Def%d" % def_id, layers))
    out = struct.pack("<IB", ZONES_MAGIC, ZONES_VERSION)
    out += struct.pack("<BII", 1, 0xDEADBEEF, len(defs))
    bloated_defs = struct.pack("<I", len(defs))
    for def_id, name, layers in defs:
        n, m = len(layers), sum(len(l["files"]) for l in layers)
        arrays = struct.pack(f"<{n}I", *[l["cls"] for l in layers])
        for key in ("radius", "clearance", "density", "variation"):
            arrays += struct.pack(f"<{n}f", *[l[key] for l in layers])
        arrays += bytes(l["pattern"] for l in layers)
        arrays += struct.pack(f"<{n}I", *[len(l["files"]) for l in layers])
        arrays += struct.pack(f"<{m}f", *[p for l in layers for p in l["probs"]])
        arrays += struct.pack(f"<{m}I", *[f for l in layers for f in l["flags"]])
        out += struct.pack("<I", def_id) + utf16z(name) + struct.pack("<II", n, m) + arrays
        bloated_defs += struct.pack("<III", def_id, n, m) + arrays
        expect.append(f"def {def_id} {n} {m}")
        for i, l in enumerate(layers):
            level = zone_level(l["radius"])
            expect.append(f"layer {def_id} {i} {l['cls']} {l['radius']!r} {l['clearance']!r} {l['density']!r} "
                          f"{l['variation']!r} {l['pattern']} {len(l['files'])} {level} "
                          f"{zone_distance(level, l['cls'])!r}")
        j = 0
        for l in layers:
            for name_, prob, flag in zip(l["files"], l["probs"], l["flags"]):
                expect.append(f"file {def_id} {j} {name_} {prob!r} {flag}")
                names.append(name_)
                j += 1
    # Parts: every level-0 file name once by its first dependency index, one
    # name given twice (registered once).
    part_index = []
    for name_ in level0_names:
        idx = names.index(name_)
        if idx not in part_index:
            part_index.append(idx)
    part_index.append(part_index[0])
    classes = [rng.below(16) for _ in part_index]
    data = struct.pack("<B", len(part_index)) + struct.pack(f"<{len(part_index)}I", *part_index)
    packed = bytearray((len(classes) + 1) // 2)
    for i, c in enumerate(classes):
        packed[i // 2] |= c << (4 * (i % 2))
    data += bytes(packed)
    parts_record = struct.pack("<BI", 2, len(data)) + data
    out += parts_record
    registered = []
    for idx, c in zip(part_index, classes):
        if names[idx].lower() not in [r[0].lower() for r in registered]:
            registered.append((names[idx], PART_SIZES[c]))
    for k, (name_, (w, h)) in enumerate(registered):
        expect.append(f"part {k + 1} {name_} {w} {h}")
    # Zones.
    counts = [3 + rng.below(38) for _ in range(zone_count)] + list(extra_vertices)
    out += struct.pack("<BII", 3, 0xFEEDF00D, len(counts))
    bloated_zones = struct.pack("<BII", 3, 4, len(counts))
    cover = b""
    altitudes = [0, 32768, 65535]
    for z, count in enumerate(counts):
        pts = make_polygon(rng, rect, count)
        def_id = [0, 1, 2, 3, 7][rng.below(5)]
        seed_byte = rng.below(256)
        a = altitudes[z] if z < len(altitudes) else rng.below(65536)
        out += struct.pack("<IBHI", def_id, seed_byte, a, count)
        out += b"".join(struct.pack("<2f", *p) for p in pts)
        altitude = f32(f32(a * f32(ALTITUDE_STEP)) - 25000.0)
        (x0, y0, x1, y1), raster = coverage(pts, rect)
        bloated_zones += struct.pack("<IBfI", def_id, seed_byte, altitude, count)
        bloated_zones += b"".join(struct.pack("<2f", *p) for p in pts)
        bloated_zones += struct.pack("<I4i", len(cover), x0, y0, x1, y1)
        cover += raster
        if count > 100:
            expect.append(f"skipped {count}")
            continue
        expect.append(f"zone {def_id} {seed_byte} {altitude!r} {float(round(altitude))!r} {count} "
                      f"{x0} {y0} {x1} {y1}")
        expect.append("vertices " + " ".join(f"{x!r} {y!r}" for x, y in pts))
        expect.append("cover " + (raster.hex() or "-"))
        # Points for the inside test: off the edges by more than a unit.
        probes = []
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        while len(probes) < 40:
            x = f32(min(xs) - 50 + (max(xs) - min(xs) + 100) * rng.below(100000) / 100000.0)
            y = f32(min(ys) - 50 + (max(ys) - min(ys) + 100) * rng.below(100000) / 100000.0)
            if min(edge_distance(pts, i, x, y) for i in range(len(pts))) > 1.0:
                probes.append(f"{x!r} {y!r} {int(point_inside(pts, x, y))}")
        expect.append("probes " + " ".join(probes))
    out += struct.pack("<BI", 255, 0)
    bloated = (struct.pack("<II", ZONES_MAGIC, ZONES_VERSION) + struct.pack("<BI", 1, len(bloated_defs)) +
               bloated_defs + parts_record + bloated_zones + struct.pack("<BI", 4, len(cover)) + cover +
               struct.pack("<BI", 255, 0))
    return out, names, expect, bloated


def edge_distance(pts, i, x, y):
    ax, ay = pts[i]
    bx, by = pts[(i + 1) % len(pts)]
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(ax + t * dx - x, ay + t * dy - y)


ZONE_SETS = [(1, [-6144.0, -3072.0, 6144.0, 6144.0], 12, ()),
             (2, [0.0, 0.0, 9216.0, 6144.0], 8, (101,)),
             (3, [-3072.0, -3072.0, 3072.0, 3072.0], 5, ())]


def write_zones(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for seed, rect, count, extra in ZONE_SETS:
        chunk, names, expect, bloated = make_zones(seed, rect, count, extra)
        write(os.path.join(out_dir, f"zones{seed}.chunk"), chunk)
        write(os.path.join(out_dir, f"zones{seed}.bloated"), bloated)
        write(os.path.join(out_dir, f"zones{seed}.deps"), b"".join(utf16z(n) for n in names) + b"\0\0")
        write_lines(os.path.join(out_dir, f"zones{seed}.expect"), expect)
    for name, data in model_files().items():
        write(os.path.join(out_dir, name), data)
    write_lines(os.path.join(out_dir, "models.expect"),
                ["model %s %r %r %r %d" % ((name,) + model_expect(name)) for name in MODEL_NAMES])


def zones_corpus(out_dir):
    """Seeds of the zones fuzz target: a selector byte (even: expansion of
    stripped bytes, odd: import of bloated ones, which the target makes by
    expanding when it can), then the chunk bytes."""
    os.makedirs(out_dir, exist_ok=True)
    chunk, _, _, bloated = make_zones(11, [-3072.0, -3072.0, 3072.0, 3072.0], 3, (101,))
    small, _, _, small_bloated = make_zones(12, [-3072.0, -3072.0, 3072.0, 3072.0], 1)
    seeds = {
        "strip_set": b"\0" + chunk,
        "strip_small": b"\0" + small,
        "import_set": b"\1" + bloated,
        "import_small": b"\1" + small_bloated,
        "strip_cut": b"\0" + chunk[: len(chunk) // 2],
        "strip_two_vertices": b"\0" + small[: small.index(bytes([3]) + struct.pack("<I", 0xFEEDF00D))] +
        struct.pack("<BIIIBHI4f", 3, 0, 1, 0, 1, 0, 2, 0.0, 0.0, 100.0, 0.0) + struct.pack("<BI", 255, 0),
    }
    for label, data in seeds.items():
        write(os.path.join(out_dir, f"zones_{label}"), data)


# --------------------------------------------------------------------------
# Props and collision lines.

PROPS_MAGIC = 0x39583392
COLLISION_MAGIC = 0xFA9A8550
PROP_MODEL_PATHS = {
    # name: ([(group, flags, portal, portal group, x, y, z)], [(kind, a, b, c)])
    # Ground polylines whose middle point is 1.5 and 2.5 off the line.
    "props_thin15.mdl": ([(0, 0, 0, 0, 0.0, 0.0, 0.0), (0, 0, 0, 0, 10.0, 1.5, 0.0), (0, 2, 0, 0, 20.0, 0.0, 0.0)],
                         [(0, 5.0, 1.0, 0.0)]),
    "props_thin25.mdl": ([(0, 0, 0, 0, 0.0, 0.0, 0.0), (0, 0, 0, 0, 10.0, 2.5, 0.0), (0, 2, 0, 0, 20.0, 0.0, 0.0)],
                         [(0, 5.0, 1.0, 0.0)]),
    # A run of collinear points cut by a point that ends its polyline.
    "props_end.mdl": ([(0, 0, 0, 0, 0.0, 0.0, 0.0), (0, 0, 0, 0, 10.0, 0.0, 0.0), (0, 2, 0, 0, 20.0, 0.0, 0.0),
                       (0, 0, 0, 0, 30.0, 0.0, 0.0), (0, 0, 0, 0, 40.0, 0.0, 0.0), (0, 0, 0, 0, 50.0, 0.0, 0.0),
                       (0, 2, 0, 0, 60.0, 0.0, 0.0)],
                      [(1, 7.0, 1.0, 0.0), (0, 9.0, 2.0, 0.0)]),
    # A ground outline with a portal to the ground (portal 3) and two
    # walkable surfaces joined by portal 1; a seed point on surface 2.
    "props_twosurf.mdl": ([(0, 0, 3, 0, -40.0, -40.0, 0.0), (0, 0, 0, 0, 40.0, -40.0, 0.0),
                           (0, 0, 0, 0, 40.0, 40.0, 0.0), (0, 2, 0, 0, -40.0, 40.0, 0.0),
                           (1, 0, 1, 2, -30.0, -30.0, -20.0), (1, 0, 0, 0, 30.0, -30.0, -20.0),
                           (1, 2, 0, 0, 30.0, 30.0, -20.0),
                           (2, 0x18, 0, 0, -20.0, -20.0, -40.0), (2, 0, 0, 0, 20.0, -20.0, -40.0),
                           (2, 2, 0, 0, 20.0, 20.0, -40.0), (2, 1, 0, 0, 0.0, 0.0, -40.0)],
                          [(1, 10.0, 2.0, 0.0), (0, 40.0, 80.0, 0.0), (0, 99.0, 1.0, 0.0)]),
    # One ground point at model (1, 0).
    "props_unit.mdl": ([(0, 2, 0, 0, 1.0, 0.0, 0.0)], [(0, 1.0, 1.0, 0.0)]),
    # Shapes only: no kind 0, so the radius is the last record's.
    "props_plain.mdl": ([], [(1, 12.0, 1.0, 0.0), (2, 30.0, 1.0, 0.0)]),
}
# Named by chunks but with no collision file.
PROP_MODEL_MISSING = "props_none.mdl"


def prop_model_points(name):
    return [tuple(p[:4]) + tuple(f32(v) for v in p[4:]) for p in PROP_MODEL_PATHS.get(name, ([], []))[0]]


def prop_model_radius(name):
    shapes = PROP_MODEL_PATHS.get(name, ([], []))[1]
    for kind, a, _, _ in shapes:
        if kind == 0:
            return f32(a)
    return f32(shapes[-1][1]) if shapes else 0.0


def prop_model_files():
    import gen_model
    files = {}
    for name, (points, shapes) in PROP_MODEL_PATHS.items():
        paths = [struct.pack("<BBBB3f", *p) for p in points]
        files[name] = gen_model.collision_file(None, shapes, 0, 0, paths, [])
    return files


def prop_axes(a, b, c):
    a, b, c = (v * 2 * math.pi / 256 for v in (a, b, c))
    sa, ca, sb, cb, sc, cc = math.sin(a), math.cos(a), math.sin(b), math.cos(b), math.sin(c), math.cos(c)
    forward = (sc * cb - cc * sa * sb, cc * ca, -sc * sb - cc * sa * cb)
    up = (-sb * ca, -sa, -cb * ca)
    return [f32(v) for v in forward], [f32(v) for v in up]


def prop_scale(code):
    return f32(0.0078125 + code * 0.007781982421875)


def thin(points):
    """The builder's thinning, with an exact square root."""
    kept, i = [], 0
    while i < len(points):
        a = points[i]
        kept.append(a)
        nxt = i + 1
        if not a[1] & 3:
            while nxt + 1 < len(points):
                n, m = points[nxt], points[nxt + 1]
                if n[1] & 2 or n[:3] != a[:3]:
                    break
                ux, uy = m[5] - a[5], a[4] - m[4]
                length = math.hypot(ux, uy)
                off = abs((n[4] - a[4]) * ux + (n[5] - a[5]) * uy) / length
                assert abs(off - 2.0) > 0.2, "a thinning distance too near the limit"
                if off >= 2.0:
                    break
                nxt += 1
        i = nxt
    return kept


def rounds_clear(prop, name):
    pos, (fx, fy, _), scale = prop["pos"], prop["forward"], prop["scale"]
    for _, _, _, _, px, py, _ in prop_model_points(name):
        for value in (pos[0] + scale * (fy * px + fx * py), pos[1] + scale * (fy * py - fx * px)):
            if abs(abs(value - math.floor(value + 0.5)) - 0.5) <= 0.004:
                return False
    return True


def round_far(value):
    r = math.floor(value + 0.5)
    assert abs(abs(value - r) - 0.5) > 0.004, f"{value} rounds too near a tie"
    return float(r)


class PropsBuilder:
    """The path input of a set of props: ground points, surface points,
    owners and ground portal segments."""

    def __init__(self):
        self.ground, self.surface, self.owners = [], [], []
        self.group_base = self.portal_base = 0

    def add(self, k, prop, name):
        pos, (fx, fy, _), scale = prop["pos"], prop["forward"], prop["scale"]
        for x, y in prop["footprint_world"]:
            self.ground.append([x, y, 0.0, 0, 0, 0, 0])
        if prop["footprint_world"]:
            self.ground[-1][4] = 2
        points = prop_model_points(name)
        if not points or prop["flags"] & 1:
            return
        max_group = max_portal = 0
        last = None
        for g, fl, portal, pg, px, py, pz in thin(points):
            x = round_far(pos[0] + scale * (fy * px + fx * py))
            y = round_far(pos[1] + scale * (fy * py - fx * px))
            z = f32(pos[2] + f32(scale * pz))
            if last is not None and not last[0][4] & 2 and last[0][:3] == [x, y, z] and last[1] == g:
                continue
            out = [x, y, z, g + self.group_base if g else 0, fl | (4 if portal else 0),
                   portal + self.portal_base if portal else 0, pg + self.group_base if portal and pg else 0]
            (self.surface if g else self.ground).append(out)
            max_group, max_portal = max(max_group, g), max(max_portal, portal)
            last = (out, g)
        self.portal_base += max_portal
        if max_group:
            self.owners += [0] * (self.group_base + max_group + 1 - len(self.owners))
            for j in range(1, max_group + 1):
                self.owners[self.group_base + j] = k
            self.group_base += max_group

    def portals(self):
        out = []
        for i in range(len(self.ground) - 1):
            if self.ground[i][4] & 4:
                out += [self.ground[i][:2], self.ground[i + 1][:2]]
        return out


def stripped_props(props, ids, textures, version=18, texture_version=0):
    out = struct.pack("<IB", PROPS_MAGIC, version) + bytes([0]) + struct.pack("<H", len(props))
    for p in props:
        out += struct.pack("<H3f6B", p["name"], *p["pos"], *p["angles"], p["code"], p["flags"], len(p["footprint"]))
        out += b"".join(struct.pack("<2h", dx, dy) for dx, dy in p["footprint"])
    out += bytes([4]) + struct.pack("<H", len(ids)) + b"".join(struct.pack("<2H", *i) for i in ids)
    if textures is not None:
        out += bytes([6, texture_version]) + struct.pack("<H", len(textures))
        out += b"".join(struct.pack("<2H", *t) for t in textures)
    return out + bytes([255])


PROP_NAMES = ["props_twosurf.mdl", "props_thin25.mdl", "props_plain.mdl", PROP_MODEL_MISSING,
              "props_end.mdl", "props_thin15.mdl", "grass.dds"]


def make_props(seed, count, pool=None):
    """A stripped Props chunk over PROP_NAMES, and what the expansion and
    import must give: prop, point, owner, portal, id and texture lines.
    With a pool (indices into PROP_NAMES) every prop is drawn from it."""
    rng = ParkMiller(seed)
    props, builder = [], PropsBuilder()
    for k in range(count):
        if pool:
            name = pool[rng.below(len(pool))]
        else:
            name = [0, 0, 1, 2, 3, 4, 5][k % 7] if k < 7 else rng.below(6)
        angles = [0, 0, [0, 64, 128, 192, 32][rng.below(5)]] if rng.below(3) else [rng.below(256) for _ in range(3)]
        code = [127, 255, 0, 63][rng.below(4)]
        flags = [0, 0, 0x01, 0x04, 0x80][rng.below(5)]
        pos = [f32(-2000.0 + 20.0 * rng.below(200)), f32(-2000.0 + 20.0 * rng.below(200)), f32(-rng.below(500))]
        footprint = [(rng.below(201) - 100, rng.below(201) - 100) for _ in range(rng.below(5))]
        forward, up = prop_axes(*angles)
        scale = prop_scale(code)
        p = dict(name=name, pos=pos, angles=angles, code=code, flags=flags, footprint=footprint, forward=forward,
                 up=up, scale=scale, footprint_world=[(f32(pos[0] + dx), f32(pos[1] + dy)) for dx, dy in footprint])
        # Float rounding in the client may tip a coordinate that lies near a
        # tie: such a placement moves by a fraction until none does.
        while not rounds_clear(p, PROP_NAMES[name]):
            p["pos"] = pos = [f32(pos[0] + 0.03125), f32(pos[1] + 0.03125), pos[2]]
            p["footprint_world"] = [(f32(pos[0] + dx), f32(pos[1] + dy)) for dx, dy in footprint]
        builder.add(k, p, PROP_NAMES[name])
        p["radius"] = f32(scale * prop_model_radius(PROP_NAMES[name]))
        props.append(p)
    ids = [(1000 + 7 * k, k) for k in range(0, count, 3)]
    textures = [(1, 6), (2, 99)]
    expect = []
    for k, p in enumerate(props):
        flags = p["flags"] | (0x10 if any(i[1] == k for i in ids) and not p["flags"] & 4 else 0)
        expect.append("prop %d %d %r %r %r %r %r %r %r %r %r %r %r %d %d" % (
            k, p["name"], *p["pos"], *p["up"], *p["forward"], p["scale"], p["radius"], flags, len(p["footprint"])))
    for pt in builder.ground + builder.surface:
        expect.append("point %r %r %r %d %d %d %d" % tuple(pt))
    expect += ["owner %d" % o for o in builder.owners]
    expect += ["portal %r %r" % tuple(pt) for pt in builder.portals()]
    expect += ["id %d %d" % i for i in ids]
    expect += ["texture %d %s" % (t[0], PROP_NAMES[t[1]] if t[1] < len(PROP_NAMES) else "-") for t in textures]
    return stripped_props(props, ids, textures), expect


def collision_chunk(lines, total=None):
    """A Collision chunk: lines of (x, y, flags) points."""
    points = sum(len(line) for line in lines) if total is None else total
    out = struct.pack("<IBHH", COLLISION_MAGIC, 0, len(lines), points)
    for line in lines:
        out += bytes([len(line)]) + b"".join(struct.pack("<iiB", *p) for p in line)
    return out


COLLISION_LINES = [[(0, 0, 0), (100, 0, 1), (100, 100, 0), (0, 100, 2)], [(-50, -50, 3), (-60, -40, 0)],
                   [(500, 500, 0), (600, -500, 0), (700, 500, 0)]]


def collision_expect(lines):
    expect, key, after = [], 0x8000, False
    for line in lines:
        for i, (x, y, fl) in enumerate(line):
            flags, pair = 0, 0
            if after:
                expect.append(f"portal {x} {y}")
            after = False
            if fl & 3:
                flags = 4 | (8 if fl & 1 else 0) | (0x10 if fl & 2 else 0)
                pair, key, after = key, key + 1, True
                expect.append(f"portal {x} {y}")
            if i == len(line) - 1:
                flags |= 2
            expect.append(f"point {x} {y} {flags} {pair}")
    return expect


PROP_SETS = [(1, 12), (2, 40)]


def write_props(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for seed, count in PROP_SETS:
        chunk, expect = make_props(seed, count)
        write(os.path.join(out_dir, f"props{seed}.chunk"), chunk)
        write_lines(os.path.join(out_dir, f"props{seed}.expect"), expect)
    write_lines(os.path.join(out_dir, "props.names"), PROP_NAMES)
    for name, data in prop_model_files().items():
        write(os.path.join(out_dir, name), data)
    # Ground props only (thin and broken ground polylines, shapes alone) for
    # the whole map bloat of the path tests: no decks of their own.
    chunk, _ = make_props(9, 30, pool=[1, 2, 4, 5])
    write(os.path.join(out_dir, "bloatmap_props.chunk"), chunk)
    write(os.path.join(out_dir, "collision1.chunk"), collision_chunk(COLLISION_LINES))
    write_lines(os.path.join(out_dir, "collision1.expect"), collision_expect(COLLISION_LINES))


def props_corpus(out_dir):
    """Seeds of the props fuzz target: a selector byte (even: expansion of
    stripped bytes, odd: also the import of the bytes as bloated ones), a
    u16 count and that many bytes of model collision points (16-byte
    records that every model file gives), then the chunk bytes."""
    os.makedirs(out_dir, exist_ok=True)
    chunk, _ = make_props(3, 9)
    small, _ = make_props(4, 2)
    model = b"".join(struct.pack("<BBBB3f", *p) for p in PROP_MODEL_PATHS["props_twosurf.mdl"][0])
    thin = b"".join(struct.pack("<BBBB3f", *p) for p in PROP_MODEL_PATHS["props_end.mdl"][0])
    with_model = lambda selector, points, data: bytes([selector]) + struct.pack("<H", len(points)) + points + data
    seeds = {
        "props_strip_set": with_model(0, model, chunk),
        "props_strip_small": with_model(0, thin, small),
        "props_import_set": with_model(1, model, chunk),
        "props_strip_cut": with_model(0, model, chunk[: len(chunk) // 2]),
        "props_no_textures": with_model(0, b"", stripped_props([], [(1, 0)], None, 17)),
    }
    for label, data in seeds.items():
        write(os.path.join(out_dir, label), data)


def collision_corpus(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    seeds = {
        "collision_lines": collision_chunk(COLLISION_LINES),
        "collision_empty": collision_chunk([]),
        "collision_over": collision_chunk([[(0, 0, 0)] * 3, [(1, 1, 1)] * 2], 4),
    }
    for label, data in seeds.items():
        write(os.path.join(out_dir, label), data)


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


# --- Environment chunks -------------------------------------------------------

ENV_MAGIC = 0x92991030
ENV_ROWS = [10, 6, 19, 8, 2, 15, 57, 4]
ENV_ANGLE = 0.024543693
ENV_NAMES = ["clouds_a.dds", "Sky0.dds", "sky1.dds", "SKY0.DDS", "sun.dds", "water_pattern.dds",
             "water_perturb.dds", "aux_name"]


def fbits(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", value))[0]


def env_row(rng, table, sky16, names):
    def name():
        return 0xFFFF if rng.random() < 0.3 else rng.randrange(names)
    if table == 0:
        return struct.pack("<BBIBBH", rng.randrange(256), rng.randrange(256), rng.randrange(1 << 32),
                           rng.randrange(256), rng.randrange(256), name())
    if table == 1:
        return bytes(rng.randrange(256) for _ in range(6))
    if table == 2:
        return bytes(rng.randrange(256) for _ in range(3)) + struct.pack(
            "<IIii", rng.randrange(1 << 32), rng.randrange(1 << 32), rng.randrange(-5000, 5000),
            rng.randrange(-5000, 5000))
    if table == 3:
        return bytes(rng.randrange(256) for _ in range(8))
    if table == 4:
        return struct.pack("<H", name())
    if table == 5:
        row = struct.pack("<BHHHHBHHB", rng.randrange(256), name(), name(), name(), name(), rng.randrange(256),
                          rng.randrange(65536), rng.randrange(65536), rng.randrange(256))
        return row + (bytes([rng.randrange(256)]) if sky16 else b"")
    if table == 6:
        values = [rng.uniform(-100, 100) for _ in range(10)]
        return struct.pack("<BI10fIIHH", rng.randrange(4), rng.randrange(1 << 32), *values,
                           rng.randrange(1 << 32), rng.randrange(1 << 32), name(), name())
    return bytes(rng.randrange(256) for _ in range(4))


def env_decode(tables, idx, sky16, names, out, number):
    """The values a reader finds for a record of the row indexes idx."""
    def f(value):
        return fbits(f32(value))
    def nm(index):
        return "-" if index == 0xFFFF else names[index]
    lines = []
    op, fade, alt, til, scroll, tex = struct.unpack("<BBIBBH", tables[0][idx[0]])
    lines.append(f"cloud {f(op / 256)} {f(fade / 256)} {f(alt)} {f(1 + til * 15 / 256)} {f(scroll / 256)} {nm(tex)}")
    row = tables[1][idx[1]]
    lines.append(f"grade {f(row[0] / 256)} {f(row[1] / 256)} {f(row[2] / 256)} {row[3]} {row[4]} {row[5]}")
    row = tables[2][idx[2]]
    start, end, hs, he = struct.unpack_from("<IIii", row, 3)
    lines.append(f"fog {row[0]} {row[1]} {row[2]} {f(start)} {f(end)} {f(hs)} {f(he)}")
    row = tables[3][idx[3]]
    lines.append(f"light {row[0]} {row[1]} {row[2]} {f(row[3] / 256)} {row[4]} {row[5]} {row[6]} {f(row[7] / 256)}")
    lines.append(f"aux {nm(struct.unpack('<H', tables[4][idx[4]])[0])}")
    row = tables[5][idx[5]]
    dome, t0, t1, t2, sun, haze, s1, s2, size = struct.unpack_from("<BHHHHBHHB", row)
    offset = row[15] / 256 if sky16 else 0
    lines.append(f"sky {f(dome / 256)} {f(offset)} {f(haze / 256)} {f(s1 / 32768 - 1)} {f(s2 / 32768 - 1)} "
                 f"{f(size / 256)} {nm(t0)} {nm(t1)} {nm(t2)} {nm(sun)}")
    row = tables[6][idx[6]]
    fields = struct.unpack("<BI10fIIHH", row)
    values = " ".join(fbits(v) for v in fields[2:12])
    lines.append(f"water {fields[0]} {fields[1] & 7} {values} {fields[12]:08x} {fields[13]:08x} "
                 f"{nm(fields[14])} {nm(fields[15])}")
    row = tables[7][idx[7]]
    angle = f32(ENV_ANGLE)
    elevation = f32(row[1] * angle)
    if elevation > f32(math.pi / 2):
        elevation = f32(elevation - f32(6.2831855))
    lines.append(f"wind {fbits(f32(row[0] * angle))} {fbits(elevation)} {f(row[2] / 256)} {f(row[3] * 1000 / 256)}")
    flags = 0
    for i, bit in enumerate((0, 1, 2, 3, 5, 6, 7, 8)):
        if idx[i]:
            flags |= 1 << bit
    lines.append(f"flags {flags:x}")
    out.extend(f"record {number} {line}" for line in lines)


def make_environment(seed, sky16=False, regions=6, polygons=2):
    import random
    rng = random.Random(seed)
    names = ENV_NAMES
    counts = [rng.randrange(1, 5) for _ in range(8)]
    tables = [[env_row(rng, t, sky16, len(names)) for _ in range(counts[t])] for t in range(8)]
    out = bytearray(struct.pack("<II", ENV_MAGIC, 0x10 | (0x10000 if sky16 else 0)))
    for t in range(8):
        out += struct.pack("<BH", t, counts[t]) + b"".join(tables[t])
    expect = []
    glob = [rng.randrange(c) for c in counts]
    sun = rng.randrange(256)
    out += struct.pack("<B8HB", 8, *glob, sun)
    env_decode(tables, glob, sky16, names, expect, -1)
    expect.append(f"record -1 sunangle {fbits(f32(sun * f32(ENV_ANGLE)))}")
    out += struct.pack("<BH", 9, regions)
    centres = []
    for i in range(regions):
        idx = [rng.randrange(c) for c in counts]
        x, y = rng.randrange(-6000, 6000), rng.randrange(-6000, 6000)
        inner = rng.randrange(0, 800)
        outer = inner + rng.randrange(1, 2000)
        out += struct.pack("<8HiiII", *idx, x, y, inner, outer)
        env_decode(tables, idx, sky16, names, expect, i)
        centres.append((f32(x), f32(y), f32(f32(inner) * f32(inner)), f32(f32(outer) * f32(outer))))
    tags = [(rng.randrange(1, 40), rng.choice([0xFFFF] + list(range(regions))), rng.randrange(2))
            for _ in range(4)]
    out += struct.pack("<BH", 11, len(tags))
    for tag in tags:
        out += struct.pack("<HHB", *tag)
        expect.append("tag %d %d %d" % (tag[0], -1 if tag[1] == 0xFFFF else tag[1], tag[2]))
    polys = []
    if polygons:
        out += struct.pack("<BH", 12, polygons)
        for k in range(polygons):
            region = k
            n = rng.randrange(3, 8)
            cx, cy = rng.uniform(-4000, 4000), rng.uniform(-4000, 4000)
            pts = []
            for j in range(n):
                a = 2 * math.pi * j / n
                r = rng.uniform(200, 900)
                pts.append((f32(cx + r * math.cos(a)), f32(cy + r * math.sin(a))))
            out += struct.pack("<BH", n, region) + b"".join(struct.pack("<ff", *p) for p in pts)
            polys.append((region, pts))
    for region, pts in polys:
        mx = f32(sum(p[0] for p in pts) / len(pts))
        my = f32(sum(p[1] for p in pts) / len(pts))
        big = 0.0
        for p in pts:
            dx, dy = f32(p[0] - mx), f32(p[1] - my)
            big = max(big, f32(f32(dx * dx) + f32(dy * dy)))
        centres[region] = (mx, my, centres[region][2], big)
    for i, (x, y, inner2, outer2) in enumerate(centres):
        expect.append(f"record {i} place {fbits(x)} {fbits(y)} {fbits(inner2)} {fbits(outer2)}")
    for region, pts in polys:
        expect.append(f"record {region} points {len(pts)}")
    out += b"\xff"
    name_list = "".join(n + "\0" for n in names) + "\0"
    return bytes(out), name_list.encode("utf-16-le"), expect


ENV_SETS = [(1, False), (2, True), (3, False)]


def write_environment(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for seed, sky16 in ENV_SETS:
        chunk, names, expect = make_environment(seed, sky16)
        write(os.path.join(out_dir, f"env{seed}.chunk"), chunk)
        write(os.path.join(out_dir, f"env{seed}.names"), names)
        write_lines(os.path.join(out_dir, f"env{seed}.expect"), expect)


def env_corpus(out_dir):
    """Seeds: a name-count byte, then the chunk."""
    os.makedirs(out_dir, exist_ok=True)
    for seed, sky16 in ENV_SETS:
        chunk, _, _ = make_environment(seed, sky16, regions=3, polygons=1)
        write(os.path.join(out_dir, f"env{seed}"), b"\x07" + chunk)
    chunk, _, _ = make_environment(9, False, regions=0, polygons=0)
    write(os.path.join(out_dir, "env_minimal"), b"\x00" + chunk)
    write(os.path.join(out_dir, "env_cut"), b"\x07" + chunk[:len(chunk) // 2])



# --------------------------------------------------------------------------
# The map's small kinds, from their chunk layouts: Mission (start points and
# view), Light (point lights), Locations (stripped and bloated), Occluders
# (quads), CubeMap (samples with DDS cube images) and Sound (sources and
# defaults). Seeds of their fuzz targets (small-corpus).



def mission_chunk(rng, counts):
    out = struct.pack("<IB6f", 0x40010020, 10, *[f32(rng.below(20000) - 10000.0) for _ in range(6)])
    for k, count in enumerate(counts):
        out += struct.pack("<H", count)
        for _ in range(count):
            x, y = rng.below(60000) - 30000, rng.below(60000) - 30000
            if k < 2:
                out += struct.pack("<iibI", x, y, rng.below(255) - 127, rng.word())
            else:
                out += struct.pack("<2f", f32(x / 4.0), f32(y / 4.0))
    return out


def light_chunk(rng, count, held=None):
    out = struct.pack("<IBH", 0x4554494C, 2, count)
    for _ in range(count if held is None else held):
        out += struct.pack("<3i2I4B", rng.below(60000) - 30000, rng.below(60000) - 30000,
                           -rng.below(2000), rng.below(500), 500 + rng.below(5000),
                           rng.below(256), rng.below(256), rng.below(256), rng.below(256))
    return out


def locations_stripped(rng, lists):
    out = struct.pack("<2I", 0x090923F8, 0)
    for tag, count in lists:
        out += struct.pack("<BH", tag, count)
        for _ in range(count):
            out += struct.pack("<2fBH", f32(rng.below(60000) - 30000.0), f32(rng.below(60000) - 30000.0),
                               rng.below(256), rng.below(65536))
    return out + b"\xff"


def locations_bloated(rng, lists):
    """The bloated form, converted here apart from the client: value x
    65535/65536 and angle x 2 pi/256, both as f32."""
    out = struct.pack("<2I", 0x090923F8, 0)
    for tag, count in lists:
        body = struct.pack("<H", count)
        for _ in range(count):
            x, y = f32(rng.below(60000) - 30000.0), f32(rng.below(60000) - 30000.0)
            angle, value = rng.below(256), rng.below(65536)
            body += struct.pack("<4f", x, y, f32(value * f32(65535.0 / 65536.0)),
                                f32(angle * f32(2 * math.pi / 256)))
        out += struct.pack("<BI", tag, len(body)) + body
    return out + struct.pack("<BI", 255, 0)


def occluders_chunk(rng, count, points=4):
    out = struct.pack("<2IBH", 0x46554342, 1, 0, count)
    for i in range(count):
        cx, cy = rng.below(60000) - 30000.0, rng.below(60000) - 30000.0
        out += struct.pack("<BI", points, 1000 + i)
        for k in range(points):
            out += struct.pack("<3f", f32(cx + (k in (1, 2)) * 200.0), f32(cy), f32(-100.0 * (k >= 2)))
    return out + b"\xff"


def dds_cube(size=4, argb=0xFF336699):
    """An uncompressed A8R8G8B8 cube of one level, in the published DDS
    layout: the 128-byte head, then the six faces."""
    head = struct.pack("<4s7I44x", b"DDS ", 124, 0x100F, size, size, size * 4, 0, 0)
    head += struct.pack("<2I4s5I", 32, 0x41, b"\0" * 4, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    head += struct.pack("<5I", 0x1008, 0xFE00, 0, 0, 0)
    return head + struct.pack("<I", argb) * (size * size * 6)


def cubemap_chunk(rng, images):
    out = struct.pack("<2IBH", 0x45425543, 2, 0, len(images))
    for image in images:
        out += struct.pack("<I3fI", len(image), f32(rng.below(60000) - 30000.0),
                           f32(rng.below(60000) - 30000.0), f32(-rng.below(1000) * 1.0), rng.below(2))
        out += image
    return out + b"\xff"


def sound_chunk(rng, names, count, defaults=(0, 1)):
    out = struct.pack("<2IBHHBH", 0x6D736E64, 2, 0, defaults[0], defaults[1], 1, count)
    for _ in range(count):
        inner = rng.below(300)
        middle = inner + rng.below(300)
        outer = middle + rng.below(300)
        blend = rng.below(names) if rng.below(4) else 0xFFFF
        zone = rng.below(names) if rng.below(3) else 0xFFFF
        out += struct.pack("<2H2i3I", blend, zone, rng.below(6000) - 3000, rng.below(6000) - 3000,
                           inner, outer, middle)
    return out + b"\xff"


def sound_names(count):
    """The chunk's file-name list as the fuzz target takes it (after a u16
    byte count): UTF-16 names, each NUL-terminated, then an empty one."""
    out = b""
    for i in range(count):
        out += f"sounds\\amb{i}.wav".encode("utf-16-le") + b"\0\0"
    return out + b"\0\0"


def small_corpus(out_dir):
    """Seeds of the mission, light, locations, occluders, cubemap and
    mapsound fuzz targets, in out_dir/<target>/."""
    os.makedirs(out_dir, exist_ok=True)
    rng = ParkMiller(17)
    seeds = {
        "mission_header": mission_chunk(rng, [])[:29],
        "mission_lists": mission_chunk(rng, [3, 2, 4]),
        "mission_short_list1": mission_chunk(rng, [1, 5])[:29 + 2 + 13 + 2 + 4 * 13],
        "light_none": light_chunk(rng, 0),
        "light_three": light_chunk(rng, 3),
        "light_short": light_chunk(rng, 3, held=2),
        "locations_stripped": locations_stripped(rng, [(0, 3), (1, 2), (0, 1)]),
        "locations_bloated": locations_bloated(rng, [(0, 2), (1, 3)]),
        "locations_empty": struct.pack("<2I", 0x090923F8, 0) + struct.pack("<BI", 255, 0),
        "occluders_none": occluders_chunk(rng, 0),
        "occluders_five": occluders_chunk(rng, 5),
        "occluders_triangle": occluders_chunk(rng, 1, points=3),
        "cubemap_two": cubemap_chunk(rng, [dds_cube(), dds_cube(8, 0xFFFFFFFF)]),
        "cubemap_broken_image": cubemap_chunk(rng, [dds_cube()[:100] + b"\0" * 28]),
        "mapsound_sources": struct.pack("<H", len(sound_names(4))) + sound_names(4) + sound_chunk(rng, 4, 6),
        "mapsound_no_defaults": struct.pack("<H", len(sound_names(2))) + sound_names(2)
        + sound_chunk(rng, 2, 3, (0xFFFF, 0xFFFF)),
    }
    # Each target's seeds in its own folder, named by the prefix.
    for name, data in seeds.items():
        folder = os.path.join(out_dir, name.split("_")[0])
        os.makedirs(folder, exist_ok=True)
        write(os.path.join(folder, name), data)


# --------------------------------------------------------------------------
# Vis heights and shores: a client map (container type 3, every chunk at
# stage 2) with a VisData chunk (kind 20) and a Shore chunk (kind 16) with its
# file-name list, and what a reader must find.
#
# Written from the chunk formats, apart from the client's readers:
# - VisData: u32 magic 0x44534956, u32 version 0, f32 height bias, u32 byte
#   count n, then n bytes: an offset table of columns x rows u32 (index
#   column + columns x row; 0xFFFFFFFF for no record), columns and rows being
#   ceil(width / 3072) and ceil(height / 3072); a record is f32 base, f32
#   scale and the run-length coded bytes of 256 cells: each byte is one cell;
#   a byte equal to the one before it is followed by a count of further
#   cells with that byte, after which no byte is "before". A cell of byte b
#   stores the height b x scale + base (in double, kept as f32), b = 0 none.
# - Shore: u32 magic 0x53484F52, u32 version 3, u32 chain count, chains {u32
#   flags (bit 0 loop), f32 height, f32 edge alpha, f32 rate, u32 point
#   count n, n f32 pairs, u32 texture name index}, then the end record {u8
#   255, u32 0}.
#
# The expectation (visshore.expect):
#   bias <f32 hex>
#   vis <column> <row> none | vis <column> <row> <256 f32 hex or '-'>
#   chains <count loaded>
#   chain <i> <loop> <height> <alpha> <rate> <texture> <minX> <minY> <maxX> <maxY> <x y ...>
#       (floats as f32 hex; only the chains a reader keeps: those of two
#       points or more that name a texture of the list)
# visshore_badvis.map is the same map whose VisData has a record of 255
# cells: a reader keeps no vis data and loads the rest.

KIND_SHORE = 16
KIND_VISDATA = 20
VISDATA_MAGIC = 0x44534956
SHORE_MAGIC = 0x53484F52
SHORE_VERSION = 3
VISSHORE_CHUNKS = (4, 3)
VISSHORE_NAME = "maps\\visshore.map"
SHORE_TEXTURES = ["shore\\foam.dds", "shore\\surf.dds"]


def f32_hex(value):
    return f"{struct.unpack('<I', struct.pack('<f', value))[0]:08x}"


def vis_encode(values):
    """The run-length code of 256 cell bytes."""
    out, i = [], 0
    while i < len(values):
        v = values[i]
        run = 1
        while i + run < len(values) and values[i + run] == v:
            run += 1
        if run == 1:
            out.append(v)
            i += 1
        else:
            k = min(run - 2, 255)
            out += [v, v, k]
            i += 2 + k
    return bytes(out)


def vis_cells(rng):
    """256 cell bytes in runs, with stretches of 0 (no height)."""
    values = []
    while len(values) < 256:
        v = 0 if rng.below(4) == 0 else 1 + rng.below(255)
        values += [v] * min(1 + rng.below(40), 256 - len(values))
    return values


def visdata_chunk(rng, columns, rows, bias, cut_record=None):
    table, records, expect = [], b"", []
    for row in range(rows):
        for col in range(columns):
            if (col + row) % 3 == 2:
                table.append(0xFFFFFFFF)
                expect.append(f"vis {col} {row} none")
                continue
            base, scale = f32(-500.0 - 20 * rng.below(10)), f32(1.5 + rng.below(4) * 0.25)
            values = vis_cells(rng)
            code = vis_encode(values)
            if cut_record == (col, row):
                # The last record of the block codes 255 cells only.
                code = vis_encode(values[:255])
            table.append(4 * columns * rows + len(records))
            records += struct.pack("<2f", base, scale) + code
            cells = ["-" if b == 0 else f32_hex(f32(b * scale + base)) for b in values]
            expect.append(f"vis {col} {row} " + " ".join(cells))
    block = struct.pack(f"<{len(table)}I", *table) + records
    return struct.pack("<IIfI", VISDATA_MAGIC, 0, bias, len(block)) + block, expect


def shore_chunk(rng, rect):
    """Chains over the map: open and looping ones, one of a single point and
    one naming a texture beyond the list (both left out by a reader)."""
    x0, y0, x1, y1 = rect
    chains = []
    for i in range(6):
        n = 2 + rng.below(7)
        cx = x0 + 200 + rng.below(int(x1 - x0 - 400))
        cy = y0 + 200 + rng.below(int(y1 - y0 - 400))
        points = []
        for k in range(n):
            points += [f32(cx + 150.0 * k + rng.below(50)), f32(cy + 40.0 * ((k * 7) % 5))]
        chains.append((i % 2, f32(-5.0 - rng.below(20)), f32(rng.below(101) / 100), f32(rng.below(4) * 0.5),
                       points, i % len(SHORE_TEXTURES)))
    chains.insert(2, (0, -8.0, 0.5, 1.0, [f32(x0 + 500.0), f32(y0 + 500.0)], 0))
    chains.insert(5, (1, -8.0, 0.5, 1.0, [f32(x0 + 700.0), f32(y0 + 700.0), f32(x0 + 900.0), f32(y0 + 700.0)],
                      len(SHORE_TEXTURES) + 3))
    out = struct.pack("<III", SHORE_MAGIC, SHORE_VERSION, len(chains))
    expect, kept = [], 0
    for flags, height, alpha, rate, points, name in chains:
        out += struct.pack("<IfffI", flags, height, alpha, rate, len(points) // 2)
        out += struct.pack(f"<{len(points)}f", *points) + struct.pack("<I", name)
        if len(points) < 4 or name >= len(SHORE_TEXTURES):
            continue
        xs, ys = points[0::2], points[1::2]
        expect.append(f"chain {kept} {flags & 1} {f32_hex(height)} {f32_hex(alpha)} {f32_hex(rate)} "
                      f"{SHORE_TEXTURES[name].encode().hex()} {f32_hex(min(xs))} {f32_hex(min(ys))} "
                      f"{f32_hex(max(xs))} {f32_hex(max(ys))} " + " ".join(f32_hex(v) for v in points))
        kept += 1
    out += struct.pack("<BI", 255, 0)
    return out, [f"chains {kept}"] + expect


def visshore_map(seed, cut_record=None):
    rng = ParkMiller(seed)
    columns, rows = VISSHORE_CHUNKS
    rect = [0.0, 0.0, columns * CHUNK_UNITS, rows * CHUNK_UNITS]
    bias = f32(180.0)
    vis, vis_expect = visdata_chunk(rng, columns, rows, bias, cut_record)
    shore, shore_expect = shore_chunk(rng, rect)
    name_units = [ord(c) for c in VISSHORE_NAME]
    chunks = [(chunk_id(KIND_HEADER, CHUNK_DATA, STAGE_BLOAT), header_chunk()),
              (chunk_id(KIND_PARAMS, CHUNK_DATA, STAGE_BLOAT), params_chunk(rect, 0, [1, 2, 3, 4], name_units)),
              (chunk_id(KIND_VISDATA, CHUNK_DATA, STAGE_BLOAT), vis),
              (chunk_id(KIND_SHORE, CHUNK_DATA, STAGE_BLOAT), shore),
              (chunk_id(KIND_SHORE, CHUNK_DEPS, STAGE_BLOAT),
               deps_chunk([[ord(c) for c in name] for name in SHORE_TEXTURES]))]
    return container(chunks, 3), [f"bias {f32_hex(bias)}"] + vis_expect + shore_expect


def write_visshore(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    image, expect = visshore_map(29)
    write(os.path.join(out_dir, "visshore.map"), image)
    write_lines(os.path.join(out_dir, "visshore.expect"), expect)
    bad, _ = visshore_map(29, cut_record=(2, 2))
    write(os.path.join(out_dir, "visshore_badvis.map"), bad)


def check_corpus():
    failed = 0
    for maker, folder, command in ((corpus, CORPUS, "corpus"), (zones_corpus, ZONES_CORPUS, "zones-corpus"),
                                   (path_corpus, PATH_CORPUS, "pathcorpus"),
                                   (env_corpus, ENV_CORPUS, "envcorpus"),
                                   (props_corpus, PROPS_CORPUS, "props-corpus"),
                                   (collision_corpus, COLLISION_CORPUS, "collision-corpus")):
        with tempfile.TemporaryDirectory() as made:
            maker(made)
            stale = []
            for name in sorted(os.listdir(made)):
                try:
                    with open(os.path.join(folder, name), "rb") as f:
                        committed = f.read()
                except OSError:
                    committed = None
                with open(os.path.join(made, name), "rb") as f:
                    if f.read() != committed:
                        stale.append(name)
        if stale:
            print(f"{folder}: {', '.join(stale)} out of date; run gen_map.py {command} --out {folder}")
            failed = 1
    return failed


# --------------------------------------------------------------------------
# A map for the path library: Header, Map Parameters and a PathEngine chunk
# (kind 22) holding the library's token text, written from the format the
# library reads:
#
#   pathmesh 1 / vertices n, then n lines "x y z" (z upward) / cells m, then
#   m lines "k i0 .. ik-1" (convex, counter-clockwise with y upward) / end
#
# The mesh is a 3 x 3 grid of 1000-unit squares around the origin with the
# middle square left out (a hole with walls), heights on the plane
# z = 200 + x / 20 + y / 50. pathengine.expect lists the answers worked out
# here: "alt x y value" (map altitude: z downward, so the plane negated;
# "off" off the mesh).

KIND_PATHENGINE = 22
PATHMESH_STEPS = (-1500, -500, 500, 1500)


def pathmesh_height(x, y):
    return 200 + x // 20 + y // 50


def pathmesh_text():
    vertices = [(x, y, pathmesh_height(x, y)) for y in PATHMESH_STEPS for x in PATHMESH_STEPS]
    cells = []
    for row in range(3):
        for col in range(3):
            if (row, col) == (1, 1):
                continue
            a = row * 4 + col
            cells.append((a, a + 1, a + 5, a + 4))
    lines = ["pathmesh 1", f"vertices {len(vertices)}"]
    lines += [f"{x} {y} {z}" for x, y, z in vertices]
    lines += [f"cells {len(cells)}"]
    lines += [f"{len(c)} " + " ".join(str(i) for i in c) for c in cells]
    lines += ["end", ""]
    return "\n".join(lines).encode("ascii")


def pathmesh_expect():
    out = []
    for x, y in ((-1000, -1000), (1000, -1000), (-1200, 1400), (700, 900), (1500, 1500), (-1500, 0)):
        out.append(f"alt {x} {y} {-(200 + x / 20 + y / 50)!r}")
    for x, y in ((0, 0), (2000, 0), (-1600, -1600)):
        out.append(f"alt {x} {y} off")
    return out


def write_pathengine(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    rect = [f32(-CHUNK_UNITS), f32(-CHUNK_UNITS), f32(CHUNK_UNITS), f32(CHUNK_UNITS)]
    mesh = pathmesh_text()
    chunks = [(chunk_id(KIND_HEADER, CHUNK_DATA, STAGE_STRIP), header_chunk()),
              (chunk_id(KIND_PARAMS, CHUNK_DATA, STAGE_STRIP), params_chunk(rect, 0, [1, 2, 3, 4], [0x70])),
              (chunk_id(KIND_PATHENGINE, CHUNK_DATA, STAGE_STRIP), mesh)]
    write(os.path.join(out_dir, "pathengine.map"), container(chunks))
    write(os.path.join(out_dir, "pathengine.chunk"), mesh)
    write_lines(os.path.join(out_dir, "pathengine.expect"), pathmesh_expect())



# --------------------------------------------------------------------------
# Prop models of the map queries (gen_map.py querymodels --out DIR): whole
# model files, one per geometry class flag word of QUERY_MODELS, alike but
# for that word. In model space (z downward):
# - one drawn geoset: the square [-100, 100] x [-100, 100] at z -120;
# - collision layer 1 the same square at z -40, layer 2 at z -80, wound to
#   face a downward probe (from -z);
# - a skeleton of one bone and one sequence with the bounding cylinder of
#   radius 150, top 200 and bottom 0.

QUERY_MODELS = {"query_28.mdl": 0x190, "query_40.mdl": 0x90, "query_12.mdl": 0x80, "query_0.mdl": 0x40}
QUERY_HALF, QUERY_DRAWN_Z, QUERY_LAYER_Z = 100.0, -120.0, (-40.0, -80.0)


def query_model(class_flags):
    import random
    import gen_model
    rnd = random.Random(15142)
    h = QUERY_HALF
    geom = gen_model.Geometry(rnd)
    geom.layered = [(0, 0, 0, 0, [])]
    geom.class_flags = class_flags
    square = [(-h, -h, QUERY_DRAWN_Z), (h, -h, QUERY_DRAWN_Z), (h, h, QUERY_DRAWN_Z), (-h, h, QUERY_DRAWN_Z)]
    geom.geosets.append(gen_model.plain_geoset(0, square, ([0, 2, 1, 0, 3, 2], [0, 2, 1], [0, 2, 1])))
    for z in QUERY_LAYER_Z:
        # Corners 0 (-h, -h), 1 (h, -h), 2 (-h, h), 3 (h, h).
        geom.collision.append(([0, 2, 1, 1, 2, 3], [(-h, -h, z), (h, -h, z), (-h, h, z), (h, h, z)]))
    skel = gen_model.Skeleton(rnd)
    skel.cylinders = [(0, 150.0, 200.0, 0.0)]
    skel.bones = [((0, 0, 0), 0, [], [], [])]
    skel.sequences = [(0, 0x1000, 0, 100000, 0, 0, 0, 0.0)]
    return gen_model.container(2, [(4000, geom.chunk()), (4001, skel.chunk())])


def write_query_models(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, flags in QUERY_MODELS.items():
        write(os.path.join(out_dir, name), query_model(flags))

# ---------------------------------------------------------------------------
# Sky textures.


def tga32(width, height, argb_at):
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28))
    for y in range(height):
        for x in range(width):
            out += struct.pack("<I", argb_at(x, y))
    return bytes(out)


def cloud_alpha(x, y, size, phase):
    """A tiling cloud pattern: sums of whole-period sines, 0 .. 255."""
    t = 2 * math.pi / size
    v = (math.sin(t * x + phase) * math.sin(t * 2 * y) + 0.5 * math.sin(t * 3 * (x + y) + 2 * phase)
         + 0.25 * math.cos(t * 5 * x - t * 4 * y))
    return max(0, min(255, int(round(128 + 72 * v))))


def sky_textures():
    def ramp(x, y):
        f = y / 63.0
        r, g, b = int(round(30 + 150 * f)), int(round(70 + 130 * f)), int(round(160 + 80 * f))
        return 0xFF000000 | r << 16 | g << 8 | b

    def sun(x, y):
        d = math.hypot(x + 0.5 - 16, y + 0.5 - 16) / 16.0
        return max(0, min(255, int(round(255 * (1 - d))))) << 24 | 0xFFFFFF

    return [
        ("clouds.tga", 64, 64, lambda x, y: cloud_alpha(x, y, 64, 0.0) << 24 | 0xFFFFFF),
        ("sky_ramp.tga", 4, 64, ramp),
        ("sky_clouds.tga", 64, 64, lambda x, y: cloud_alpha(x, y, 64, 1.0) << 24 | 0xFFFFFF),
        ("sky_high.tga", 64, 64, lambda x, y: cloud_alpha(x, y, 64, 2.0) << 24 | 0xFFFFFF),
        ("sun.tga", 32, 32, sun),
        ("sky_flat.tga", 8, 8, lambda x, y: 0xFF3366CC),
        ("sky_flat2.tga", 8, 8, lambda x, y: 0xFFCC6633),
        ("sky_veil.tga", 8, 8, lambda x, y: 0x66FFFFFF),
        ("sun_flat.tga", 8, 8, lambda x, y: 0xFFF0C050),
    ]


def write_sky_textures(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    expect = []
    for name, w, h, at in sky_textures():
        write(os.path.join(out_dir, name), tga32(w, h, at))
        expect.append("texture %s %d %d" % (name, w, h))
        for x, y in ((0, 0), (w - 1, 0), (w // 2, h // 3), (w - 1, h - 1)):
            expect.append("texel %s %d %d %08X" % (name, x, y, at(x, y)))
    write_lines(os.path.join(out_dir, "skytex.expect"), expect)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", nargs="?",
                        choices=["map", "masks", "corpus", "set", "zones", "zones-corpus", "paths", "pathcorpus",
                                 "environment", "envcorpus",
                                 "props", "props-corpus", "collision-corpus", "small-corpus",
                                 "visshore", "pathengine", "querymodels", "water", "skytex"])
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
    elif args.command == "zones":
        write_zones(args.out)
    elif args.command == "zones-corpus":
        zones_corpus(args.out)
    elif args.command == "pathcorpus":
        path_corpus(args.out)
    elif args.command == "environment":
        write_environment(args.out)
    elif args.command == "envcorpus":
        env_corpus(args.out)
    elif args.command == "props":
        write_props(args.out)
    elif args.command == "props-corpus":
        props_corpus(args.out)
    elif args.command == "collision-corpus":
        collision_corpus(args.out)
    elif args.command == "small-corpus":
        small_corpus(args.out)
    elif args.command == "visshore":
        write_visshore(args.out)
    elif args.command == "pathengine":
        write_pathengine(args.out)
    elif args.command == "querymodels":
        write_query_models(args.out)
    elif args.command == "paths":
        os.makedirs(args.out, exist_ok=True)
        write_paths(args.out)
    elif args.command == "water":
        os.makedirs(args.out, exist_ok=True)
        write_water(args.out)
    elif args.command == "skytex":
        write_sky_textures(args.out)
    else:
        os.makedirs(args.out, exist_ok=True)
        for seed, name in TEST_SEEDS:
            chunks, expect = make_map(seed, name)
            write(os.path.join(args.out, f"seed{seed}.map"), container(chunks))
            write_lines(os.path.join(args.out, f"seed{seed}.expect"), expect)
        write_lines(os.path.join(args.out, "masks.txt"), mask_lines())
        write_water(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
