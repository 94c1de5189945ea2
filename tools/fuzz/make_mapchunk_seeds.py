#!/usr/bin/env python3
"""Seeds of the mapchunk fuzz target (tools/fuzz/corpus/mapchunk/): an
explored grid prefix (width flag, height, word count, the words, the chunk's
first cell) followed by a chunk file: DXT1 and DXT3 DDS images of usable
and unusable sizes, an ARGB image and bytes that are no image.

  make_mapchunk_seeds.py [FOLDER]   (default: the committed corpus folder)
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import ddslib  # noqa: E402


def grid_prefix(rng, width64, height, words, cell):
    out = bytes([1 if width64 else 0, height, words])
    for _ in range(words):
        out += struct.pack("<I", rng.getrandbits(32))
    return out + bytes([cell[0] & 0xFF, cell[1] & 0xFF])


def main(argv):
    folder = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "mapchunk")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(25)
    files = {
        "dxt1_8x8": ddslib.write_dds(15, (8, 8), [bytes(rng.getrandbits(8) for _ in range(32))]),
        "dxt3_16x4": ddslib.write_dds(17, (16, 4), [bytes(rng.getrandbits(8) for _ in range(64))]),
        "dxt1_12x8": ddslib.write_dds(15, (12, 8), [bytes(48)]),
        "argb_4x4": ddslib.write_dds(0, (4, 4), [bytes(rng.getrandbits(8) for _ in range(64))]),
        "dxt1_2x2": ddslib.write_dds(15, (2, 2), [bytes(8)]),
        "not_an_image": b"chunk tile\0\1\2\3",
    }
    prefixes = [grid_prefix(rng, False, 16, 16, (0, 0)), grid_prefix(rng, True, 64, 100, (20, 40)),
                grid_prefix(rng, True, 3, 2, (-1, -1))]
    for k, (name, data) in enumerate(sorted(files.items())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(prefixes[k % len(prefixes)] + data)


if __name__ == "__main__":
    main(sys.argv[1:])
