#!/usr/bin/env python3
"""The world map's tile files of worlds 0-6 (worlds 7 and 8 have none) as
the world table names them (tools/tables/gen_rule_tables.py): parchment
tiles (64 x 64 DXT1), satellite tiles (DXT3 with the side the satellite
layer makes: chunks across x 64 / satellite tiles across) and chunk images
(64 x 64 DXT1), each layer one flat colour exactly representable in 5:6:5
so that a read-back tells the layers apart, and an art.txt in the form that
artpack (tools/content/artpack) packs into an archive. Standard library only.

Usage: gen_world_tiles.py --out FOLDER   writes the files and art.txt
       gen_world_tiles.py --check        builds every file in memory and
                                         checks their sizes and headers
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", d) for d in ("tables", "lib")]
import gen_rule_tables as tables  # noqa: E402
from ddslib import write_dds  # noqa: E402

# 5:6:5 words of each layer's colour; RGB of each is the word widened by bit
# replication (parchment 0xD6B263, satellite 0x31A242, chunks 0x4261E7).
PARCHMENT_565 = (26 << 11) | (44 << 5) | 12
SATELLITE_565 = (6 << 11) | (40 << 5) | 8
CHUNK_565 = (8 << 11) | (24 << 5) | 28
FLAT_SIDE = 64
CHUNK_UNITS = 512


def rgb_of(word):
    r, g, b = word >> 11, (word >> 5) & 63, word & 31
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2)


def dxt1_flat(word, side):
    block = struct.pack("<HHI", word, word, 0)
    return write_dds(15, (side, side), [block * ((side // 4) ** 2)])


def dxt3_flat(word, side):
    block = b"\xff" * 8 + struct.pack("<HHI", word, word, 0)
    return write_dds(17, (side, side), [block * ((side // 4) ** 2)])


def satellite_side(row):
    return row[1] * CHUNK_UNITS // 8 // row[6]


def files():
    """(file id, file name, bytes) of every tile of worlds 0-6."""
    tiles = tables.make_missions()["worldTiles"]
    parchment = dxt1_flat(PARCHMENT_565, FLAT_SIDE)
    chunk = dxt1_flat(CHUNK_565, FLAT_SIDE)
    out = []
    for world, (chunks, parchments, satellites) in enumerate(tiles):
        satellite = dxt3_flat(SATELLITE_565, satellite_side(tables.WORLD_ROWS[world]))
        for kind, ids, data in (("c", chunks, chunk), ("p", parchments, parchment), ("s", satellites, satellite)):
            for i, file_id in enumerate(ids):
                out.append((file_id, "w%d%s%d.dds" % (world, kind, i), data))
    return out


def check(made):
    ok = len({f[0] for f in made}) == len(made)
    rows = tables.WORLD_ROWS
    want = sum(r[1] * r[2] + r[3] * r[4] + r[6] * r[7] for r in rows[:tables.TILED_WORLDS])
    ok = ok and len(made) == want
    for _, name, data in made:
        height, width = struct.unpack_from("<2I", data, 12)
        bytes_per_block = 16 if name[2] == "s" else 8
        ok = ok and data[:4] == b"DDS " and len(data) == 128 + (width // 4) * (height // 4) * bytes_per_block
    return ok


def main():
    args = sys.argv[1:]
    made = files()
    if args == ["--check"]:
        if not check(made):
            print("gen_world_tiles: the tiles made differ from the world table", file=sys.stderr)
            return 1
        return 0
    if len(args) != 2 or args[0] != "--out":
        sys.exit(__doc__)
    out = args[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    for file_id, name, data in made:
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        lines.append("%d %s\n" % (file_id, name))
    with open(os.path.join(out, "art.txt"), "w") as f:
        f.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
