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
  gen_map.py --check
      Whether the committed seeds of the map fuzz target
      (tools/fuzz/corpus/map) are what the corpus command makes today; exit
      code 1 when one differs or is missing.
"""
import argparse
import os
import struct
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CORPUS = os.path.join(ROOT, "tools", "fuzz", "corpus", "map")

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


def check_corpus():
    with tempfile.TemporaryDirectory() as made:
        corpus(made)
        stale = []
        for name in sorted(os.listdir(made)):
            try:
                with open(os.path.join(CORPUS, name), "rb") as f:
                    committed = f.read()
            except OSError:
                committed = None
            with open(os.path.join(made, name), "rb") as f:
                if f.read() != committed:
                    stale.append(name)
    if stale:
        print(f"{CORPUS}: {', '.join(stale)} out of date; run gen_map.py corpus --out {CORPUS}")
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", nargs="?", choices=["map", "masks", "corpus", "set"])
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
