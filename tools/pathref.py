#!/usr/bin/env python3
"""A reference of the client's path maps, for the tests: reads full Path
chunks and answers point location (exact, within 50 units, and moved onto
the nearest trapezoid).

Written from the description of the path maps, the Path chunk and point
location, apart from the client's code. Every float operation is done in
single precision (each result rounded to an IEEE float through struct), and
the segment length of the tolerant search uses the table approximation of
the fast reciprocal square root (tables from gen_math_tables.py).

Usage:
  pathref.py locate --chunk FILE --count N --seed S --out FILE
      N random points (most over the ground map, some near the other maps,
      some on a map index equal to the map count), each located; the output
      holds one 28-byte record per point, little-endian: f32 x, f32 y,
      u32 map, i32 trapezoid id (-1 none) of the exact locator, i32 id of
      the moving locator, f32 x and f32 y after it.
"""
import argparse
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_math_tables  # noqa: E402

LOOP_LIMIT = 50000
X_NODE, Y_NODE, SINK_NODE = 0, 1, 2
NONE32 = 0xFFFFFFFF
INF = float("inf")

_pack = struct.Struct("<f")


def f(x):
    """x rounded to single precision."""
    return _pack.unpack(_pack.pack(x))[0]


def fbits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def bitsf(b):
    return struct.unpack("<f", struct.pack("<I", b & 0xFFFFFFFF))[0]


_RSQRT = gen_math_tables.build_tables()[1]


def fast_rsqrt(v):
    b = fbits(v)
    return bitsf((_RSQRT[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000) & 0xFFFFFFFF)


# --------------------------------------------------------------------------
# Reading.

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("short data")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))

    def record(self, tag):
        got, size = self.unpack("BI")
        if got != tag:
            raise ValueError(f"tag {got}, expected {tag}")
        return Reader(self.take(size))


class Node:
    __slots__ = ("kind", "id", "a", "b", "c", "d", "first", "second", "trap")


class Trap:
    __slots__ = ("id", "index", "above", "below", "pleft", "pright", "ty", "by", "tl", "tr", "bl", "br")


class PathMap:
    pass


def read_chunk(data):
    r = Reader(data)
    magic, version, sequence = r.unpack("3I")
    if magic != 0xEEFE704C or version != 12 or sequence == 0xFFFFFFFF:
        raise ValueError("header")
    r.record(7)
    maps_rec = r.record(8)
    (count,) = maps_rec.unpack("I")
    maps, node_id, trap_id = [], 0, 0
    for _ in range(count):
        m = PathMap()
        counts = maps_rec.record(0).unpack("8I")
        starts, nverts, ntraps, nx, ny, nsinks, nportals, nrefs = counts
        maps_rec.record(11)
        vr = maps_rec.record(1)
        verts = [vr.unpack("2f") for _ in range(nverts)]
        tr = maps_rec.record(2)
        m.traps = []
        raw = []
        for i in range(ntraps):
            vals = tr.unpack("4I2H6f")
            t = Trap()
            t.id, t.index = trap_id, i
            trap_id += 1
            t.pleft, t.pright = vals[4], vals[5]
            t.ty, t.by, t.tl, t.tr, t.bl, t.br = vals[6:12]
            raw.append(vals[:4])
            m.traps.append(t)
        for t, nb in zip(m.traps, raw):
            t.above = [None if v == NONE32 else m.traps[v] for v in nb[:2]]
            t.below = [None if v == NONE32 else m.traps[v] for v in nb[2:4]]
        (root_kind,) = maps_rec.record(3).unpack("B")
        xr, yr, sr = maps_rec.record(4), maps_rec.record(5), maps_rec.record(6)
        xs, ys, sinks = [], [], []
        raw_x = [xr.unpack("4I") for _ in range(nx)]
        raw_y = [yr.unpack("3I") for _ in range(ny)]
        raw_s = [sr.unpack("I")[0] for _ in range(nsinks)]
        for vals in raw_x:
            node_id += 1
            n = Node()
            n.kind, n.id = X_NODE, node_id
            ax, ay = verts[vals[0]]
            bx, by = verts[vals[1]]
            n.a, n.b, n.c, n.d = ax, ay, f(bx - ax), f(by - ay)
            xs.append((n, vals[2], vals[3]))
        for vals in raw_y:
            node_id += 1
            n = Node()
            n.kind, n.id = Y_NODE, node_id
            n.a, n.b = verts[vals[0]]
            ys.append((n, vals[1], vals[2]))
        for v in raw_s:
            node_id += 1
            n = Node()
            n.kind, n.id, n.trap = SINK_NODE, node_id, m.traps[v]
            sinks.append(n)

        def ref(v):
            if v == NONE32:
                return None
            if v >= 0x80000000:
                return sinks[v - 0x80000000]
            if v >= 0x40000000:
                return ys[v - 0x40000000][0]
            return xs[v][0]

        for n, c1, c2 in xs:
            n.first, n.second = ref(c1), ref(c2)  # left, right
        for n, c1, c2 in ys:
            n.first, n.second = ref(c1), ref(c2)  # above, below
        kinds = {X_NODE: [n for n, _, _ in xs], Y_NODE: [n for n, _, _ in ys], SINK_NODE: sinks}
        m.root = kinds[root_kind][0] if kinds[root_kind] else None
        maps_rec.record(10)
        maps_rec.record(9)
        maps.append(m)
    return maps


# --------------------------------------------------------------------------
# Point location.

def cross(px, py, ax, ay, bx, by):
    return f(f(f(py - ay) * f(bx - ax)) - f(f(by - ay) * f(px - ax)))


def contains(px, py, t):
    if not (t.by < py < t.ty):
        return False
    return cross(px, py, t.tl, t.ty, t.bl, t.by) >= 0 and cross(px, py, t.tr, t.ty, t.br, t.by) <= 0


def seg_dist(px, py, ax, ay, bx, by):
    """Squared distance to the segment and the nearest point."""
    dx, dy = f(bx - ax), f(by - ay)
    length = f(f(dx * dx) + f(dy * dy))
    t = 0.0
    if length > 0:
        t = f(f(f(f(px - ax) * dx) + f(f(py - ay) * dy)) / length)
        t = 0.0 if t < 0 else (1.0 if t > 1 else t)
    nx, ny = f(ax + f(t * dx)), f(ay + f(t * dy))
    ex, ey = f(px - nx), f(py - ny)
    return f(f(ex * ex) + f(ey * ey)), nx, ny


def distance(px, py, t):
    if contains(px, py, t):
        return 0.0
    corners = [(t.tl, t.ty), (t.tr, t.ty), (t.br, t.by), (t.bl, t.by)]
    best = INF
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        d = seg_dist(px, py, a[0], a[1], b[0], b[1])[0]
        if d < best:
            best = d
    return best


def find_exact(maps, px, py, mi):
    if mi >= len(maps):
        return None
    stack, pops = [maps[mi].root], 0
    while stack:
        pops += 1
        if pops >= LOOP_LIMIT:
            return None
        n = stack.pop()
        if n is None:
            continue
        if n.kind == SINK_NODE:
            return n.trap
        if n.kind == Y_NODE:
            d = f(py - n.b)
            if d > 0:
                stack.append(n.first)
            elif d < 0:
                stack.append(n.second)
            else:
                e = f(px - n.a)
                if e > 0:
                    stack.append(n.first)
                elif e < 0:
                    stack.append(n.second)
                else:
                    stack += [n.second, n.first]
        else:
            s = f(f(f(py - n.b) * n.c) - f(f(px - n.a) * n.d))
            if s > 0:
                stack.append(n.second)
            elif s < 0:
                stack.append(n.first)
            else:
                stack += [n.first, n.second]
    return None


def find_buffer(maps, px, py, mi):
    if mi >= len(maps):
        return None
    stack, pops, seen = [maps[mi].root], 0, set()
    best, best_t = INF, None
    while stack:
        pops += 1
        if pops >= LOOP_LIMIT:
            return None
        n = stack.pop()
        if n is None or n.id in seen:
            continue
        seen.add(n.id)
        if n.kind == Y_NODE:
            d = f(py - n.b)
            if d > 50:
                stack.append(n.first)
            else:
                stack.append(n.second)
                if d >= -50:
                    stack.append(n.first)
        elif n.kind == X_NODE:
            r = fast_rsqrt(f(f(n.c * n.c) + f(n.d * n.d)))
            s = f(f(f(f(py - n.b) * n.c) - f(f(px - n.a) * n.d)) * r)
            if s > 50:
                stack.append(n.second)
            else:
                stack.append(n.first)
                if s >= -50:
                    stack.append(n.second)
        else:
            d = distance(px, py, n.trap)
            if d == 0:
                return n.trap
            if d < best and d < 2500:
                best, best_t = d, n.trap
    return best_t


def locate(maps, px, py, mi):
    """(trapezoid or None, x, y) as the moving locator answers."""
    t = find_exact(maps, px, py, mi)
    if t:
        return t, px, py
    t = find_buffer(maps, px, py, mi)
    if not t:
        return None, px, py
    tl, tr, bl, br, ty, by = t.tl, t.tr, t.bl, t.br, t.ty, t.by
    best, bx_, by_ = INF, px, py
    for left, right, y in ((tl, tr, ty), (bl, br, by)):
        x = left
        if f(right - left) != 0:
            q = f(f(px - left) / f(right - left))
            x = left if q <= 0 else (right if q >= 1 else f(left + f(q * f(right - left))))
        x = min(max(x, left), right)
        ex, ey = f(px - x), f(py - y)
        d = f(f(ex * ex) + f(ey * ey))
        if d < best:
            best, bx_, by_ = d, x, y
    if f(tr - tl) >= f(0.02):
        tl, tr = f(tl + f(0.01)), f(tr - f(0.01))
    if f(br - bl) >= f(0.02):
        bl, br = f(bl + f(0.01)), f(br - f(0.01))
    for ax, ay, cx, cy in ((tr, ty, br, by), (tl, ty, bl, by)):
        d, nx, ny = seg_dist(px, py, ax, ay, cx, cy)
        if d < best:
            best, bx_, by_ = d, nx, min(max(ny, by), ty)
    return t, bx_, by_


# --------------------------------------------------------------------------
# Commands.

class ParkMiller:
    def __init__(self, seed):
        self.state = seed % 0x7FFFFFFF or 123459876

    def next(self):
        self.state = self.state * 48271 % 0x7FFFFFFF
        return self.state

    def unit(self):
        return self.next() / 0x7FFFFFFF


def bounds(m):
    xs = [x for t in m.traps for x in (t.tl, t.tr, t.bl, t.br)]
    ys = [y for t in m.traps for y in (t.ty, t.by)]
    return min(xs), min(ys), max(xs), max(ys)


def locate_points(maps, count, seed):
    rng = ParkMiller(seed)
    boxes = [bounds(m) if m.traps else (0, 0, 0, 0) for m in maps]
    out = []
    for _ in range(count):
        pick = rng.next() % 100
        mi = 0 if pick < 80 else (len(maps) if pick == 99 else 1 + rng.next() % max(1, len(maps) - 1))
        x0, y0, x1, y1 = boxes[min(mi, len(maps) - 1)]
        px = f(x0 - 80 + rng.unit() * (x1 - x0 + 160))
        py = f(y0 - 80 + rng.unit() * (y1 - y0 + 160))
        exact = find_exact(maps, px, py, mi)
        t, lx, ly = locate(maps, px, py, mi)
        out.append(struct.pack("<2f3i2f", px, py, mi, exact.id if exact else -1, t.id if t else -1, lx, ly))
    return b"".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["locate"])
    parser.add_argument("--chunk", required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.chunk, "rb") as fh:
        maps = read_chunk(fh.read())
    data = locate_points(maps, args.count, args.seed)
    with open(args.out, "wb") as fh:
        fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
