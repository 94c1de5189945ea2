#!/usr/bin/env python3
"""Computes the chunk geometry tables of the terrain from their geometric
definitions, apart from the client's builders, and writes them for the
terrain test to compare.

Output: for each table, a 16-byte name (NUL padded), the element width in
bytes (u32), the element count (u32) and the elements, little-endian.

usage: gen_terrain_tables.py OUT
       gen_terrain_tables.py --check   (the tables hold the known entries)
"""
import os
import struct
import sys

N = 32
G = N + 1


def level_of(t):
    level = 0
    while (2 << (level + 1)) - 2 <= t:
        level += 1
    return level


def triangles():
    tri = [None] * 4094
    tri[0] = ((0, 0), (N, 0), (0, N))
    tri[1] = ((N, N), (0, N), (N, 0))
    for p in range(2046):
        a, h1, h2 = tri[p]
        m = ((h1[0] + h2[0]) // 2, (h1[1] + h2[1]) // 2)
        c0, c1 = (m, h2, a), (m, a, h1)
        # A hypotenuse along an axis hands out its children the other way.
        if h1[0] == h2[0] or h1[1] == h2[1]:
            c0, c1 = c1, c0
        tri[2 * p + 2], tri[2 * p + 3] = c0, c1
    return tri


ORIENT = [((1, 0), (0, 1)), ((-1, 0), (0, -1)), ((0, -1), (1, 0)), ((0, 1), (-1, 0)),
          ((-1, 1), (-1, -1)), ((-1, -1), (1, -1)), ((1, -1), (1, 1)), ((1, 1), (-1, 1))]


def sign(v):
    return (v > 0) - (v < 0)


def orientation(t):
    a, h1, h2 = t
    d1 = (sign(h1[0] - a[0]), sign(h1[1] - a[1]))
    d2 = (sign(h2[0] - a[0]), sign(h2[1] - a[1]))
    return ORIENT.index((d1, d2))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tables = compute()
    if sys.argv[1] == "--check":
        return check(tables)
    out = bytearray()
    for name, width, values in tables:
        out += name.encode().ljust(16, b"\0") + struct.pack("<II", width, len(values))
        out += struct.pack("<%d%s" % (len(values), "I" if width == 4 else "B"), *values)
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    return 0


def check(tables):
    t = {name: values for name, _, values in tables}
    known = [
        ("triBase", t["triBase"][:9], [1, 0, 4, 5, 2, 3, 13, 8, 7]),
        ("boxPair", t["boxPair"][:10], [0, 1, 7, 8, 9, 10, 6, 13, 12, 11]),
        ("boxSideMask", t["boxSideMask"][:5], [15, 5, 6, 9, 10]),
        ("boxBitOffset", t["boxBitOffset"][:7], [0, 0, 1024, 2048, 3072, 0, 256]),
        ("box 1 column-0 neighbour", [t["boxNeighbour"][1], t["boxOutside"][1]], [2, 1]),
        ("children of code 4", [t["triOrient"][i] for i in (2, 3, 6, 7)], [4, 5, 0, 2]),
    ]
    failed = 0
    for name, got, want in known:
        if got != want:
            print("%s: %s, expected %s" % (name, got, want))
            failed = 1
    return failed


def compute():
    tri = triangles()
    # Vertex order.
    number = {}
    order = []
    for v in [(0, N), (0, 0), (N, 0), (N, N), (N // 2, N // 2)] + [t[0] for t in tri]:
        if v not in number:
            number[v] = len(order)
            order.append(v)
    assert len(order) == G * G
    grid = [number[(i % G, i // G)] for i in range(G * G)]

    # Base neighbours.
    def seg(p, q):
        return tuple(sorted([p, q]))
    by_seg = {}
    for i, t in enumerate(tri):
        by_seg.setdefault((level_of(i), seg(t[1], t[2])), []).append(i)
    base = []
    for i, t in enumerate(tri):
        lv = level_of(i)
        mates = [j for j in by_seg[(lv, seg(t[1], t[2]))] if j != i]
        if not mates:
            (x1, y1), (x2, y2) = t[1], t[2]
            shift = (N, 0) if x1 == x2 == 0 else (-N, 0) if x1 == x2 == N else (0, N) if y1 == y2 == 0 else (0, -N)
            p = (x1 + shift[0], y1 + shift[1])
            q = (x2 + shift[0], y2 + shift[1])
            mates = by_seg[(lv, seg(p, q))]
        assert len(mates) == 1
        base.append(mates[0])

    def on_border(p, q):
        return (p[0] == q[0] and p[0] in (0, N)) or (p[1] == q[1] and p[1] in (0, N))
    border = [int(any(on_border(t[k], t[(k + 1) % 3]) for k in range(3))) for t in tri]
    orient = [orientation(t) for t in tri]
    sq_size = [N >> (level_of(i) // 2) for i in range(4094)]
    sq_origin = []
    for i, t in enumerate(tri):
        s = sq_size[i]
        cx = sum(v[0] for v in t) / 3.0
        cy = sum(v[1] for v in t) / 3.0
        sq_origin.append((int(cx // s) * s, int(cy // s) * s))

    # Boxes, by position: the box of size s at (x, y).
    size = [0] * 1365
    origin = [None] * 1365
    depth = [0] * 1365
    index = {}
    for b in range(1365):
        if b == 0:
            size[b], origin[b] = N, (0, 0)
        else:
            parent, p = (b - 1) // 4, (b - 1) % 4
            size[b] = size[parent] // 2
            origin[b] = (origin[parent][0] + (p & 1) * size[b], origin[parent][1] + (p >> 1) * size[b])
            depth[b] = depth[parent] + 1
        index[(size[b], origin[b])] = b
    neigh = [[0] * 1365 for _ in range(4)]
    outside = [[0] * 1365 for _ in range(4)]
    for b in range(1365):
        s, (x, y) = size[b], origin[b]
        for side, (nx, ny) in enumerate([(x - s, y), (x + s, y), (x, y - s), (x, y + s)]):
            outside[side][b] = int(not (0 <= nx < N and 0 <= ny < N))
            neigh[side][b] = index[(s, (nx % N, ny % N))]
    mask = [int(origin[b][0] == 0) | int(origin[b][0] + size[b] == N) << 1 | int(origin[b][1] == 0) << 2 |
            int(origin[b][1] + size[b] == N) << 3 for b in range(1365)]

    def morton(x, y):
        return sum(((x >> k) & 1) << (2 * k) | ((y >> k) & 1) << (2 * k + 1) for k in range(5))
    bitoff = [4 * morton(*origin[b]) for b in range(1365)]

    # Hilbert traversal from the orders and the transition table.
    orders = [(0, 1, 3, 2), (2, 0, 1, 3), (1, 3, 2, 0), (2, 3, 1, 0), (1, 0, 2, 3)]
    child_order = [(1, 1, 2, 2), (1, 1, 3, 4), (3, 4, 2, 2), (2, 3, 1, 3), (4, 2, 4, 1)]
    first = [0] * 341
    succ = [0] * 1365

    def visit(b, o):
        if b >= 341:
            return
        seq = orders[o]
        first[b] = seq[0]
        kids = [4 * b + 1 + p for p in seq]
        for k, c in enumerate(kids):
            succ[c] = kids[k + 1] if k < 3 else 0
            visit(c, child_order[o][seq[k]])
    visit(0, 0)

    # Box pairs: the two triangles of the box's tree level that lie in it;
    # first the one whose right angle sits at the box's corner on the
    # column-0 side, the row-0 corner for positions 1 and 2 (and the root).
    pairs = []
    for b in range(341):
        lv = 2 * depth[b]
        s, (x, y) = size[b], origin[b]
        inside = [i for i in range((2 << lv) - 2, (2 << (lv + 1)) - 2) if sq_origin[i] == (x, y)]
        assert len(inside) == 2
        pos = (b - 1) % 4 if b else 1
        corner = (x, y) if pos in (1, 2) else (x, y + s)
        inside.sort(key=lambda i: tri[i][0] != corner)
        pairs.append(inside)

    tables = [
        ("boxSize", 4, size),
        ("boxOrigin", 4, [c for o in origin for c in o]),
        ("boxNeighbour", 4, [v for row in neigh for v in row]),
        ("boxOutside", 4, [v for row in outside for v in row]),
        ("boxSideMask", 4, mask),
        ("boxBitOffset", 4, bitoff),
        ("hilbertFirst", 1, first),
        ("hilbertNext", 4, succ),
        ("triVertex", 4, [number[v] for t in tri for v in t]),
        ("triBase", 4, base),
        ("triBorder", 1, border),
        ("triOrient", 1, orient),
        ("triSquareSize", 4, sq_size),
        ("triSquareOrigin", 4, [c for o in sq_origin for c in o]),
        ("boxPair", 4, [v for p in pairs for v in p]),
        ("vertexPos", 4, [c for v in order for c in v]),
        ("vertexGrid", 4, grid),
    ]
    return tables


if __name__ == "__main__":
    sys.exit(main())
