#!/usr/bin/env python3
"""Reads back the terrain triangle pixel test (the installed triangles of a
generated terrain drawn with one flat colour per chunk under an orthographic
view from above) and compares what the window showed with the image that
the rasteriser of tools/refs/gen_dx9_raster_reference.py gives for the same
triangles, apart from the client code.

FOLDER holds what the test wrote:
- triangles.txt: a first line "W H scale originX originY background" (the
  floats as the bits of their 32-bit values, the colour as a number), then
  per drawn chunk a line "chunk cx cy colour n" and n lines of three
  corners "x y" (32-bit float bits, world units);
- triangles_window.argb: W x H pixels, 0x..RRGGBB little-endian, top row
  first, as the screen under the window showed them after the present.

The view: world (x, y) at pixel column (x - originX) / scale and row
H - (y - originY) / scale; pixel (i, j) is sampled at the point (i, j); the
top-left rule decides points on an edge (exact rational arithmetic). Every
pixel must equal the reference exactly: a covered pixel its chunk's colour,
any other the background.

The triangles are also checked for what the picture relies on: each is seen
from above with the same winding (the back end culls the other), and no
pixel centre is covered twice (a height field seen from above).

Usage: check_terrain_triangle_pixels.py FOLDER
"""

import os
import struct
import sys
from fractions import Fraction as F

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs",)]
from gen_dx9_raster_reference import covers, edge  # noqa: E402


def f32(bits):
    return F(struct.unpack("<f", struct.pack("<I", int(bits)))[0])


def read(folder):
    with open(os.path.join(folder, "triangles.txt")) as f:
        lines = f.read().split("\n")
    head = lines[0].split()
    w, h = int(head[0]), int(head[1])
    scale, ox, oy = f32(head[2]), f32(head[3]), f32(head[4])
    background = int(head[5])
    chunks = []
    k = 1
    while k < len(lines) and lines[k].strip():
        parts = lines[k].split()
        if parts[0] != "chunk":
            raise ValueError(f"line {k + 1}: expected a chunk line")
        colour, n = int(parts[3]), int(parts[4])
        tris = []
        for t in range(n):
            v = [f32(b) for b in lines[k + 1 + t].split()]
            tris.append(((v[0], v[1]), (v[2], v[3]), (v[4], v[5])))
        chunks.append(((int(parts[1]), int(parts[2])), colour, tris))
        k += 1 + n
    with open(os.path.join(folder, "triangles_window.argb"), "rb") as f:
        raw = f.read()
    if len(raw) != 4 * w * h:
        raise ValueError(f"the window holds {len(raw)} bytes, not {4 * w * h}")
    window = list(struct.unpack(f"<{w * h}I", raw))
    return w, h, scale, (ox, oy), background, chunks, window


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    w, h, scale, origin, background, chunks, window = read(sys.argv[1])
    reference = [background & 0xFFFFFF] * (w * h)
    owner = [None] * (w * h)
    problems = 0
    signs = set()
    count = 0
    for coord, colour, tris in chunks:
        for tri in tris:
            count += 1
            pos = [((x - origin[0]) / scale, h - (y - origin[1]) / scale) for x, y in tri]
            area = edge(pos[0], pos[1], pos[2])
            if area == 0:
                continue
            signs.add(area > 0)
            xs = [p[0] for p in pos]
            ys = [p[1] for p in pos]
            for j in range(max(0, int(min(ys))), min(h - 1, int(max(ys)) + 1) + 1):
                for i in range(max(0, int(min(xs))), min(w - 1, int(max(xs)) + 1) + 1):
                    if covers(pos, (F(i), F(j))) is None:
                        continue
                    if owner[j * w + i] is not None:
                        if problems < 5:
                            print(f"pixel ({i}, {j}) covered by chunk {owner[j * w + i]} and chunk {coord}")
                        problems += 1
                    owner[j * w + i] = coord
                    reference[j * w + i] = colour & 0xFFFFFF
    if len(signs) > 1:
        print("the triangles are not all wound alike as seen from above")
        problems += 1
    wrong = 0
    for j in range(h):
        for i in range(w):
            got, want = window[j * w + i] & 0xFFFFFF, reference[j * w + i]
            if got != want:
                if wrong < 5:
                    print(f"pixel ({i}, {j}): window {got:06X}, reference {want:06X} (chunk {owner[j * w + i]})")
                wrong += 1
    covered = sum(o is not None for o in owner)
    print(f"check_terrain_triangle_pixels: {len(chunks)} chunks, {count} triangles, {covered} pixels covered, "
          f"{wrong} pixels differ, {problems} other problems")
    if covered == 0 or covered == w * h:
        print("the picture must show both terrain and background")
        return 1
    return 1 if wrong or problems else 0


if __name__ == "__main__":
    sys.exit(main())
