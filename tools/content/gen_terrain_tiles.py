#!/usr/bin/env python3
"""Terrain tile texture files in their delivered form: 256 x 256 DXT3 DDS
files (level 0 only; the client rebuilds the rest) whose four quadrants are
told apart by colour and whose alpha falls across each quadrant from its
top-left corner, so that a quadrant rotated by 180 degrees differs from the
quadrant as it is. Standard library only: the blocks come from the block
coder of tools/refs/gen_img_dxt_reference.py, the file from tools/lib/ddslib.py.

Usage: gen_terrain_tiles.py --out FOLDER   writes tile0.dds .. tile2.dds and
                                           tiles.txt (one line per tile: its
                                           file name and the four quadrant
                                           colours, 0xRRGGBB)
       gen_terrain_tiles.py --seeds FOLDER writes the fuzz seeds of the tile
                                           file reader
       gen_terrain_tiles.py --check        compares the committed seeds
                                           (tools/fuzz/corpus/terraintile)
                                           with what it makes today
"""

import os
import struct
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "lib")]
import gen_img_dxt_reference as dxt  # noqa: E402
from ddslib import write_dds  # noqa: E402

# Quadrant colours of each generated tile (q = qx + 2 qy).
TILES = [
    (0xC03020, 0x20C030, 0x3020C0, 0xC0C020),
    (0x808080, 0xF0F0F0, 0x202020, 0x806040),
    (0x40A0A0, 0xA040A0, 0xA0A040, 0x4040F0),
]


def texel(colours, x, y):
    """ARGB 8888 of texel (x, y) of a tile."""
    q = (x >= 128) + 2 * (y >= 128)
    u, v = x % 128, y % 128
    alpha = 255 - (u + v) * 255 // 254
    return alpha << 24 | colours[q]


def tile_level0(colours):
    out = bytearray()
    for by in range(64):
        for bx in range(64):
            pixels = [texel(colours, 4 * bx + i % 4, 4 * by + i // 4) for i in range(16)]
            out += struct.pack('<4I', *dxt.encode(dxt.DXT3, pixels))
    return bytes(out)


def delivered(colours):
    return write_dds(17, (256, 256), [tile_level0(colours)])


SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fuzz', 'corpus', 'terraintile')


def seeds():
    """Seeds: a mode byte (0: the file as delivered, bloated by the target;
    1: read as it is), a mutation count byte of 0, then the file."""
    return {'delivered0': b'\0\0' + delivered(TILES[0]),
            'delivered1': b'\0\0' + delivered(TILES[1]),
            'asis': b'\1\0' + delivered(TILES[2])}


def main(argv):
    if len(argv) == 2 and argv[1] == '--check':
        stale = [name for name, data in seeds().items()
                 if not os.path.exists(os.path.join(SEEDS, name))
                 or open(os.path.join(SEEDS, name), 'rb').read() != data]
        for name in stale:
            print('%s differs from what the generator makes' % os.path.join(SEEDS, name))
        return 1 if stale else 0
    if len(argv) != 3 or argv[1] not in ('--out', '--seeds'):
        sys.stderr.write(__doc__)
        return 2
    folder = argv[2]
    os.makedirs(folder, exist_ok=True)
    if argv[1] == '--out':
        lines = []
        for n, colours in enumerate(TILES):
            name = 'tile%d.dds' % n
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(delivered(colours))
            lines.append(name + ' ' + ' '.join('0x%06X' % c for c in colours))
        with open(os.path.join(folder, 'tiles.txt'), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        return 0
    for name, data in seeds().items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
