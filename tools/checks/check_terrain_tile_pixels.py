#!/usr/bin/env python3
"""Reads back the near chunk that the terrain pixel test drew over the
atlas of the generated tile files, and compares what the window showed with
a model of the material worked out here from the tile files and the light
map, apart from the client code.

FOLDER holds what the test wrote: window.argb (256 x 256 pixels, 0xAARRGGBB
little-endian, top row first), cells.txt (per cell, q = column + 2 row with
world y up: the three layer entries in hexadecimal) and light.dxt5 (level 0
of the 64 x 64 light map, its alpha the darkness). TILES holds tile0.dds ..
tile2.dds of tools/content/gen_terrain_tiles.py. Both are decoded with Pillow.

The model: the atlas has 2 x 2 slots of 256 x 256 texels, the blank slot
(transparent) first, then tile i in slot i + 1, row by row. An entry is
tile | quadrant << 16, bit 31 rotated, 0xFFFF0000 unused. Across its cell
(128 x 128 pixels) a layer runs over quadrant q of its tile from 8.5 texels
inside the quadrant's corner over 111 texels (rotated: from the far corner
back), sampled bilinearly at level 0. The light coordinates of cell q span
the middle half of light patch q. The colour is that of
tools/tables/gen_terrain_programs.py's lit blend with the lighting of
tools/refs/gen_terrain_pixel_reference.py. Pixels whose model changes by more
than 2 in a channel when the coordinates move by a texel (alpha steps of
the 4-bit DXT3 alpha, quadrant seams) are skipped; at least a third of each
cell must be compared, and each within 2 per channel.

Usage: check_terrain_tile_pixels.py TILES FOLDER
"""

import io
import os
import struct
import sys

from PIL import Image

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("tables", "refs", "lib")]
from ddslib import write_dds  # noqa: E402
import gen_terrain_pixel_reference as ref  # noqa: E402
import gen_terrain_programs  # noqa: E402

W = H = 256
CELL = 128
SLOT = 256
UNUSED = 0xFFFF0000
ROTATED = 0x80000000


def load_atlas(tiles):
    atlas = Image.new('RGBA', (2 * SLOT, 2 * SLOT), (128, 128, 128, 0))
    for i in range(3):
        with Image.open(os.path.join(tiles, 'tile%d.dds' % i)) as im:
            tile = im.convert('RGBA')
        slot = i + 1
        atlas.paste(tile, ((slot % 2) * SLOT, (slot // 2) * SLOT))
    return atlas.load()


def sample(px, size, s, t):
    """Bilinear sample at texel coordinates (s, t) of a square image, edges
    clamped; 0 .. 1 RGBA."""
    s -= 0.5
    t -= 0.5
    x0, y0 = int(s // 1), int(t // 1)
    fx, fy = s - x0, t - y0
    out = [0.0] * 4
    for dx, wx in ((0, 1 - fx), (1, fx)):
        for dy, wy in ((0, 1 - fy), (1, fy)):
            x = min(size - 1, max(0, x0 + dx))
            y = min(size - 1, max(0, y0 + dy))
            p = px[x, y]
            for c in range(4):
                out[c] += wx * wy * p[c] / 255.0
    return out


def layer_texel(entry, fx, fy):
    """Atlas texel coordinates of a layer at fraction (fx, fy) of its cell."""
    if entry == UNUSED:
        return SLOT / 2 + 0.5 * fx, SLOT / 2 + 0.5 * fy  # the blank slot's centre
    tile, quad = entry & 0xFFFF, entry >> 16 & 3
    slot = tile + 1
    u0 = (slot % 2) * SLOT + (quad & 1) * 128 + 8.5
    v0 = (slot // 2) * SLOT + (quad >> 1) * 128 + 8.5
    extent = 111.0
    if entry & ROTATED:
        fx, fy = 1 - fx, 1 - fy
    return u0 + extent * fx, v0 + extent * fy


def model(atlas, entries, darkness, fx, fy, shift=(0.0, 0.0)):
    layers = []
    for e in entries:
        s, t = layer_texel(e, fx, fy)
        layers.append(sample(atlas, 2 * SLOT, s + shift[0], t + shift[1]))
    c = gen_terrain_programs.blend_layers(layers)
    rgb = gen_terrain_programs.model_lit(c, darkness, ref.LIT, ref.DARK, False)
    return [max(0, min(255, int(v * 255 + 0.5))) for v in rgb]


def main():
    tiles, folder = sys.argv[1], sys.argv[2]
    atlas = load_atlas(tiles)
    with open(os.path.join(folder, 'cells.txt')) as f:
        cells = [[int(w, 16) for w in line.split()] for line in f if line.strip()]
    assert len(cells) == 4 and all(len(c) == 3 for c in cells), cells
    with open(os.path.join(folder, 'light.dxt5'), 'rb') as f:
        blocks = f.read()
    light = Image.open(io.BytesIO(write_dds(19, (64, 64), [blocks]))).convert('RGBA').load()
    with open(os.path.join(folder, 'window.argb'), 'rb') as f:
        window = struct.unpack('<%dI' % (W * H), f.read())

    failures = 0
    for q, entries in enumerate(cells):
        # The light patch's middle half is flat: its darkness at the centre.
        lx, ly = 32 * (q & 1) + 16, 32 * (q >> 1) + 16
        darkness = light[lx, ly][3] / 255.0
        patch = {light[x, y][3] for x in range(lx - 9, lx + 9) for y in range(ly - 9, ly + 9)}
        if len(patch) != 1:
            print('cell %d: the light patch is not flat: %s' % (q, sorted(patch)))
            failures += 1
        checked = wrong = 0
        for py in range(CELL):
            for px in range(CELL):
                x = CELL * (q & 1) + px
                y = H - 1 - (CELL * (q >> 1) + py)   # window row, top first
                fx, fy = (px + 0.5) / CELL, (py + 0.5) / CELL
                want = model(atlas, entries, darkness, fx, fy)
                steady = all(
                    max(abs(a - b) for a, b in zip(want, model(atlas, entries, darkness, fx, fy, d))) <= 2
                    for d in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                if not steady:
                    continue
                checked += 1
                have = window[y * W + x]
                got = [have >> 16 & 0xFF, have >> 8 & 0xFF, have & 0xFF]
                if max(abs(a - b) for a, b in zip(got, want)) > 2:
                    wrong += 1
                    if wrong <= 5:
                        print('cell %d: pixel (%d, %d) is %02x%02x%02x, want %02x%02x%02x'
                              % ((q, x, y) + tuple(got) + tuple(want)))
        print('cell %d: %d pixels compared, %d wrong (darkness %d)' % (q, checked, wrong, light[lx, ly][3]))
        if checked < CELL * CELL // 3:
            print('cell %d: too few steady pixels' % q)
            failures += 1
        failures += wrong
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
