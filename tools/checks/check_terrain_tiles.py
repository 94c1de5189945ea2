#!/usr/bin/env python3
"""Reads back what the terrain tile test wrote: for each tile, its bloated
file (<name>.bloated) and level 2 of its high-resolution image as a DDS file
(<name>_level2.dds). The variant image in chunk 1 of the bloated file's
container is re-laid from the cell layout into rows of blocks and decoded
with Pillow; every cell whose corner mask takes one quadrant must show that
quadrant of level 2 (decoded with Pillow), turned by 180 degrees where the
cell table says so. Cells with a second quadrant blend it over the first,
and a blended 4 x 4 block is coded anew: there only the blocks where the
second quadrant is fully transparent are compared.

Usage: check_terrain_tiles.py FOLDER
"""

import io
import os
import struct
import sys

from PIL import Image

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
from ddslib import write_dds  # noqa: E402

# Corner mask -> (first, second); a quadrant rotated by 180 degrees is
# written with a trailing "'".
CELLS = ["0'", "3'", "1", "0'", "1'", "2", "1'", "2", "3", "3'", "2'", "0'", "0", "0", "0", "2'"]
SECOND = [ "0", None, None, None, None, None, "1", "1", None, "3", None, "3", None, "3'", "1", "2"]


def chunks(data):
    assert data[:4] == b'ffkb', 'no container signature'
    assert data[4] == 7, 'container type %d' % data[4]
    pos, out = 5, {}
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from('<2I', data, pos)
        out[cid] = data[pos + 8:pos + 8 + size]
        pos += 8 + size
    return out


def decode_dds(data):
    return Image.open(io.BytesIO(data)).convert('RGBA')


def quadrant(img, name):
    q = int(name[0])
    box = (32 * (q & 1), 32 * (q >> 1), 32 * (q & 1) + 32, 32 * (q >> 1) + 32)
    part = img.crop(box)
    return part.transpose(Image.Transpose.ROTATE_180) if name.endswith("'") else part


def clear_block(img, x, y):
    """True when the 4 x 4 block around texel (x, y) is fully transparent."""
    bx, by = x - x % 4, y - y % 4
    return all(img.getpixel((bx + i, by + j))[3] == 0 for j in range(4) for i in range(4))


def check(folder, name):
    data = open(os.path.join(folder, name + '.bloated'), 'rb').read()
    a, zero, tag = struct.unpack_from('<3I', data, len(data) - 12)
    assert zero == 0 and tag == 0x41545458 and 0 < a <= len(data) - 12
    parts = chunks(data[a:len(data) - 12])
    assert len(parts[2]) == 2, 'colour chunk of %d bytes' % len(parts[2])
    variant = parts[1]
    assert variant[:4] == b'DDS ' and variant[84:88] == b'DXT3'
    height, width = struct.unpack_from('<2I', variant, 12)
    assert (width, height) == (128, 128)
    blocks = variant[128:128 + 16 * 32 * 32]
    rows = bytearray(16 * 32 * 32)
    for m in range(16):
        cx, cy = m % 4, m // 4
        for y in range(8):
            for x in range(8):
                src = 16 * (64 * m + 8 * y + x)
                dst = 16 * ((8 * cy + y) * 32 + 8 * cx + x)
                rows[dst:dst + 16] = blocks[src:src + 16]
    cells = decode_dds(write_dds(17, (128, 128), [bytes(rows)]))
    level2 = decode_dds(open(os.path.join(folder, name + '_level2.dds'), 'rb').read())
    assert level2.size == (64, 64)
    bad = compared = 0
    for m in range(16):
        cell = cells.crop((32 * (m % 4), 32 * (m // 4), 32 * (m % 4) + 32, 32 * (m // 4) + 32))
        want = quadrant(level2, CELLS[m])
        over = quadrant(level2, SECOND[m]) if SECOND[m] else None
        for y in range(32):
            for x in range(32):
                if over is not None and not clear_block(over, x, y):
                    continue
                compared += 1
                if cell.getpixel((x, y)) != want.getpixel((x, y)):
                    bad += 1
                    if bad <= 5:
                        print('%s: cell %d texel (%d, %d) is %s, quadrant %s gives %s' % (
                            name, m, x, y, cell.getpixel((x, y)), CELLS[m], want.getpixel((x, y))))
    # The eight single-quadrant cells alone give 8 x 32 x 32 texels.
    assert compared >= 8 * 32 * 32, '%s: only %d texels compared' % (name, compared)
    return bad


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    names = sorted(f[:-len('.bloated')] for f in os.listdir(argv[1]) if f.endswith('.bloated'))
    if not names:
        print('no tiles written')
        return 1
    bad = sum(check(argv[1], n) for n in names)
    print('%d tiles, %d texels differ' % (len(names), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
