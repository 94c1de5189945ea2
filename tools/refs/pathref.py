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
  pathref.py routes --chunk FILE --info FILE --count N --seed S --out FILE
      N random route queries (PathQueryRoute) and walks (PathDir, both
      modes), some with a bridge map blocked; the layout is in queries().
  pathref.py shortest --chunk FILE --walls FILE --count N --seed S --out FILE
      N pairs of points on the ground of a maze (tools/content/gen_pathmaze.py) and
      the exact shortest distance between them among the maze's walls.
  pathref.py check --chunk FILE [--info FILE] --answers FILE [--least N]
      The client's answers to queries it chose (the routes layout) against
      this reference, bit for bit; exit code 1 on any difference or fewer
      than N queries.

The route search, the way-point funnel and the walk follow their
descriptions step by step in single precision, with the table
approximations of the fast reciprocal, reciprocal square root and square
root where the client uses them.
"""
import argparse
import math
import os
import struct
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("tables",)]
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


class Portal:
    __slots__ = ("map", "other", "key", "flags", "pair", "traps")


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
        rr = maps_rec.record(10)
        refs = [rr.unpack("I")[0] for _ in range(nrefs)]
        pr = maps_rec.record(9)
        m.portals = []
        for _ in range(nportals):
            pcount, pfirst, other, key, flags = pr.unpack("4HB")
            p = Portal()
            p.map, p.other, p.key, p.flags, p.pair = len(maps), other, key, flags, None
            p.traps = [m.traps[refs[pfirst + i]] for i in range(pcount)]
            m.portals.append(p)
        maps.append(m)
    # Pairs: a portal of map i toward map j pairs with the portal of map j
    # that carries the same key.
    table = {}
    for mi, m in enumerate(maps):
        for p in m.portals:
            other = table.get((p.other, p.key))
            if other is not None and other is not p and other.pair is None:
                other.pair, p.pair = p, other
            table.setdefault((mi, p.key), p)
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
# Single-precision helpers of the route search, the funnel and the walk.

_RECIP, _SQRT = gen_math_tables.build_tables()[0], gen_math_tables.build_tables()[2]


def fast_recip(v):
    b = fbits(v)
    return bitsf(_RECIP[(b & 0x7FFFFF) >> 15] - ((b & 0xFF800000) + 0x817FFFFF))


def fast_sqrt(v):
    b = fbits(v)
    return bitsf(_SQRT[(b >> 16) & 0xFF] + (((b >> 24) + 0x3F) << 23))


def fsqrt(v):
    return f(math.sqrt(v))


def add(a, b):
    return f(a + b)


def sub(a, b):
    return f(a - b)


def mul(a, b):
    return f(a * b)


def div(a, b):
    if b == 0:
        if a == 0 or a != a:
            return float("nan")
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return f(a / b)


def cross2(ax, ay, bx, by):
    return sub(mul(ax, by), mul(ay, bx))


def intersect_lines(px, py, dx, dy, qx, qy, ex, ey):
    """(t, u) of p + t d = q + u e, or None for parallel lines."""
    c = cross2(dx, dy, ex, ey)
    if c == 0:
        return None
    wx, wy = sub(qx, px), sub(qy, py)
    return div(cross2(wx, wy, ex, ey), c), div(cross2(wx, wy, dx, dy), c)


def clamp(v, lo, hi):
    return lo if v < lo else (hi if v > hi else v)


F09, F01 = f(0.9), f(0.1)


class Point:
    __slots__ = ("x", "y", "map", "trap")

    def __init__(self, x, y, mi, trap):
        self.x, self.y, self.map, self.trap = x, y, mi, trap

    def key(self):
        return (self.x, self.y, self.map, self.trap.id if self.trap else -1)


class Log:
    """The limit messages, once per run."""
    find_limit = False
    dir_limit = False
    lines = []


# --------------------------------------------------------------------------
# The way-point funnel.

def funnel_cross(ax, ay, bx, by):
    if (ax == 0 and ay == 0) or (bx == 0 and by == 0):
        return 0.0
    c = sub(mul(ax, by), mul(bx, ay))
    if abs(c) < f(0.01):
        return 0.0
    if abs(c) >= 1:
        return c
    la = fsqrt(add(mul(ax, ax), mul(ay, ay)))
    lb = fsqrt(add(mul(bx, bx), mul(by, by)))
    uax, uay, ubx, uby = div(ax, la), div(ay, la), div(bx, lb), div(by, lb)
    return c if abs(sub(mul(uax, uby), mul(ubx, uay))) >= f(0.01) else 0.0


class Funnel:
    def __init__(self, maps, nodes, start, goal, max_count):
        self.maps, self.nodes, self.start, self.goal = maps, nodes, start, goal
        self.max_count, self.out = max_count, []
        self.apex = start
        self.left = [start, 0, 0.0, 0.0]  # point, mark, vx, vy
        self.right = list(self.left)
        self.cur_map = start.map
        self.crossings = []
        self.last = (INF, INF, 0xFFFFFFFF)

    def run(self):
        node = self.nodes[self.start.trap.id]
        goal_node = self.nodes[self.goal.trap.id]
        steps = 0
        while True:
            if steps >= 3000:
                if not Log.find_limit:
                    Log.find_limit = True
                    Log.lines.append("PathFind limit")
                break
            if node.parent is not None and node is not goal_node:
                node = self.gate(node)
                if node is None:
                    break
            elif self.final_step():
                break
            else:
                node = self.restart_node
            steps += 1
        return self.out

    def portal_to(self, index, t):
        if index == 0xFFFF:
            return False
        m = self.maps[self.cur_map]
        if index >= len(m.portals):
            return False
        p = m.portals[index]
        if p.pair is None:
            return False
        if any(x is t for x in p.pair.traps):
            self.cur_map = p.other
            return True
        return False

    def portal_gate(self, o, t, left):
        if o.ty < t.ty:
            tx, ty = (o.tl if left else o.tr), o.ty
        else:
            tx, ty = (t.tr if left else t.tl), t.ty
        if t.by < o.by:
            bx, by = (o.bl if left else o.br), o.by
        else:
            bx, by = (t.br if left else t.bl), t.by
        self.crossings.append((tx, ty, sub(bx, tx), sub(by, ty), self.cur_map, t))
        return tx, ty, bx, by

    def gate(self, node):
        nxt = node.parent
        o, t = node.entry.trap, nxt.entry.trap
        if t is o.above[0] or t is o.above[1]:
            lx, ly = (o.tl if o.tl > t.bl else t.bl), o.ty
            rx, ry = (o.tr if o.tr < t.br else t.br), o.ty
        elif t is o.below[0] or t is o.below[1]:
            lx, ly = (o.br if o.br < t.tr else t.tr), o.by
            rx, ry = (o.bl if o.bl > t.tl else t.tl), o.by
        elif self.portal_to(o.pright, t):
            lx, ly, rx, ry = self.portal_gate(o, t, False)
        elif self.portal_to(o.pleft, t):
            rx, ry, lx, ly = self.portal_gate(o, t, True)
        else:
            Log.lines.append("Next pathing trapezoid not found")
            return None
        mark = len(self.crossings)
        vlx, vly = sub(lx, self.apex.x), sub(ly, self.apex.y)
        vrx, vry = sub(rx, self.apex.x), sub(ry, self.apex.y)
        left, right = self.left, self.right
        if funnel_cross(vlx, vly, self.left[2], self.left[3]) >= 0:
            left = [Point(lx, ly, self.cur_map, t), mark, vlx, vly]
        if funnel_cross(vrx, vry, self.right[2], self.right[3]) <= 0:
            right = [Point(rx, ry, self.cur_map, t), mark, vrx, vry]
        if (self.left[2] != 0 or self.left[3] != 0) and funnel_cross(left[2], left[3], right[2], right[3]) > 0:
            return self.corner(node, left, right)
        self.left, self.right = left, right
        return nxt

    def corner(self, node, left, right):
        cl, cr = self.left[0], self.right[0]
        if cl.x == left[0].x and cl.y == left[0].y:
            self.right = list(self.left)
            node = self.nodes[cl.trap.id]
            apex = self.left
        elif cr.x == right[0].x and cr.y == right[0].y:
            self.left = list(self.right)
            node = self.nodes[cr.trap.id]
            apex = self.right
        else:
            rdx, rdy = sub(right[0].x, self.apex.x), sub(right[0].y, self.apex.y)
            ldx, ldy = sub(left[0].x, self.apex.x), sub(left[0].y, self.apex.y)
            if add(mul(rdx, rdx), mul(rdy, rdy)) <= add(mul(ldx, ldx), mul(ldy, ldy)):
                apex = self.right
            else:
                apex = self.left
        self.restart(apex)
        return node

    def restart(self, apex):
        point, mark = apex[0], apex[1]
        del self.crossings[mark:]
        self.emit(point)
        self.apex = point
        self.cur_map = point.map
        self.left[2] = self.left[3] = self.right[2] = self.right[3] = 0.0

    def final_step(self):
        gx, gy = sub(self.goal.x, self.apex.x), sub(self.goal.y, self.apex.y)
        if funnel_cross(gx, gy, self.left[2], self.left[3]) < 0:
            self.right = list(self.left)
            self.restart_node = self.nodes[self.left[0].trap.id]
            self.restart(self.left)
            return False
        if funnel_cross(gx, gy, self.right[2], self.right[3]) > 0:
            self.left = list(self.right)
            self.restart_node = self.nodes[self.right[0].trap.id]
            self.restart(self.right)
            return False
        self.emit(self.goal)
        return True

    def emit(self, target):
        tx, ty = sub(target.x, self.apex.x), sub(target.y, self.apex.y)
        for cx, cy, dx, dy, mi, trap in self.crossings:
            if len(self.out) >= self.max_count:
                break
            x, y = cx, cy
            if dx != 0 or dy != 0:
                r = intersect_lines(cx, cy, dx, dy, self.apex.x, self.apex.y, tx, ty)
                u = r[0] if r else 0.0
                if u > f(1.01):
                    x, y = add(cx, dx), add(cy, dy)
                elif u >= f(-0.01):
                    x, y = add(cx, mul(u, dx)), add(cy, mul(u, dy))
            self.add(Point(x, y, mi, trap))
        self.crossings = []
        self.add(target)

    def add(self, p):
        if (p.x, p.y, p.map) == self.last:
            return
        self.last = (p.x, p.y, p.map)
        if len(self.out) >= self.max_count:
            return
        if self.out and self.out[-1].x == p.x and self.out[-1].y == p.y:
            self.out[-1] = p
        else:
            self.out.append(p)


# --------------------------------------------------------------------------
# The route search.

class SearchNode:
    __slots__ = ("closed", "g", "prio", "queued", "index", "entry", "parent")


class Heap:
    """The open list: ties stay below on the way up and sink on the way down."""

    def __init__(self):
        self.a = []

    def set(self, i, n):
        self.a[i] = n
        n.index = i

    def insert(self, n):
        n.queued = True
        self.a.append(n)
        self.up(len(self.a) - 1, n)

    def up(self, i, n):
        while i:
            parent = (i - 1) // 2
            if not n.prio > self.a[parent].prio:
                break
            self.set(i, self.a[parent])
            i = parent
        self.set(i, n)
        return i

    def remove(self, i):
        self.a[i].queued = False
        mover = self.a.pop()
        if i == len(self.a):
            return
        self.a[i] = mover
        at = i
        while at:
            parent = (at - 1) // 2
            if not mover.prio > self.a[parent].prio:
                break
            self.set(at, self.a[parent])
            at = parent
        count = len(self.a)
        while True:
            left = 2 * at + 1
            if left >= count:
                break
            child = left
            if left + 1 < count and self.a[left + 1].prio > self.a[left].prio:
                child = left + 1
            if self.a[child].prio < mover.prio:
                break
            self.set(at, self.a[child])
            at = child
        self.set(at, mover)


def edge_distance(gx, gy, xl, xr, y):
    x = clamp(gx, xl, xr)
    ex, ey = sub(gx, x), sub(gy, y)
    return fast_sqrt(add(mul(ex, ex), mul(ey, ey)))


# The reach bound of the route search: a grid of at most 128 cells on the
# longer side over the boxes (grown by 1) of every trapezoid; each cell keeps
# the box of the trapezoids that overlap it. An entry whose straight distance
# to the box of the goal's cell (with the goal's own trapezoid), times
# 1 - 1/64, added to its route length reaches the limit is not pushed.
REACH_CELLS = 128.0
REACH_SHARE = f(1.0 - 1.0 / 64.0)


def finite(v):
    return v - v == 0.0


def trap_box(t):
    xs = [t.tl, t.tr, t.bl, t.br]
    b = [min(xs), min(t.by, t.ty), max(xs), max(t.by, t.ty)]
    b = [sub(b[0], 1.0), sub(b[1], 1.0), add(b[2], 1.0), add(b[3], 1.0)]
    return b if all(finite(v) for v in b) else None


class ReachGrid:
    def __init__(self, maps):
        self.columns = self.rows = 0
        boxes = [b for m in maps for b in (trap_box(t) for t in m.traps) if b is not None]
        if not boxes:
            return
        x0, y0 = min(b[0] for b in boxes), min(b[1] for b in boxes)
        x1, y1 = max(b[2] for b in boxes), max(b[3] for b in boxes)
        w, h = sub(x1, x0), sub(y1, y0)
        side = div(w if w > h else h, REACH_CELLS)
        self.cell = side if finite(side) and side > 1.0 else 1.0
        self.x0, self.y0 = x0, y0
        columns = math.floor(div(w, self.cell)) + 1.0
        rows = math.floor(div(h, self.cell)) + 1.0
        if not (columns <= REACH_CELLS + 2 and rows <= REACH_CELLS + 2):
            return
        self.columns, self.rows = int(columns), int(rows)
        self.boxes = [[INF, INF, -INF, -INF] for _ in range(self.columns * self.rows)]
        for b in boxes:
            c0, c1 = self.index(b[0], x0, self.columns), self.index(b[2], x0, self.columns)
            r0, r1 = self.index(b[1], y0, self.rows), self.index(b[3], y0, self.rows)
            for r in range(r0, r1 + 1):
                for c in range(c0, c1 + 1):
                    cell = self.boxes[r * self.columns + c]
                    cell[0], cell[1] = min(cell[0], b[0]), min(cell[1], b[1])
                    cell[2], cell[3] = max(cell[2], b[2]), max(cell[3], b[3])

    def index(self, v, origin, count):
        c = math.floor(div(sub(v, origin), self.cell))
        return 0 if c <= 0 else (count - 1 if c >= count - 1 else int(c))

    def reach(self, goal):
        """The box of the trapezoids a route may end in, or None (every entry may reach the goal)."""
        if not self.columns or not finite(goal.x) or not finite(goal.y):
            return None
        box = [INF, INF, -INF, -INF]
        c = math.floor(div(sub(goal.x, self.x0), self.cell))
        r = math.floor(div(sub(goal.y, self.y0), self.cell))
        if 0 <= c < self.columns and 0 <= r < self.rows:
            box = list(self.boxes[int(r) * self.columns + int(c)])
        if goal.trap is not None:
            b = trap_box(goal.trap)
            if b is None:
                return None
            box = [min(box[0], b[0]), min(box[1], b[1]), max(box[2], b[2]), max(box[3], b[3])]
        return box


_reach_grids = {}


def reach_grid(maps):
    key = id(maps)
    if key not in _reach_grids:
        _reach_grids[key] = (maps, ReachGrid(maps))
    return _reach_grids[key][1]


class Route:
    def __init__(self, maps, blocked, goal, max_distance):
        self.maps, self.blocked, self.goal, self.max_distance = maps, blocked, goal, max_distance
        self.nodes, self.heap, self.expanded = {}, Heap(), 0
        self.box = reach_grid(maps).reach(goal)

    def may_reach(self, entry, g):
        box = self.box
        if box is None:
            return True
        if box[0] > box[2]:
            return False
        left, right = sub(box[0], entry.x), sub(entry.x, box[2])
        low, high = sub(box[1], entry.y), sub(entry.y, box[3])
        dx = (left if left > 0 else 0.0) if left > right else (right if right > 0 else 0.0)
        dy = (low if low > 0 else 0.0) if low > high else (high if high > 0 else 0.0)
        rest = mul(fsqrt(add(mul(dx, dx), mul(dy, dy))), REACH_SHARE)
        return not add(g, rest) >= self.max_distance

    def push(self, parent, entry, g, fv):
        n = self.nodes.get(entry.trap.id)
        if n is not None:
            if f(-fv) < n.prio:
                return
            if n.queued:
                self.heap.remove(n.index)
        else:
            n = SearchNode()
            n.queued = False
            self.nodes[entry.trap.id] = n
        n.closed, n.g, n.prio, n.parent, n.entry = 0, g, f(-fv), parent, entry
        self.heap.insert(n)

    def cost(self, n, entry):
        ex, ey = sub(entry.x, n.entry.x), sub(entry.y, n.entry.y)
        g = add(n.g, fast_sqrt(add(mul(ex, ex), mul(ey, ey))))
        m, gl = entry.trap, self.goal
        top = edge_distance(gl.x, gl.y, m.tl, m.tr, m.ty)
        bottom = edge_distance(gl.x, gl.y, m.bl, m.br, m.by)
        h = top if top < bottom else bottom
        if m.by <= gl.y <= m.ty:
            h = sub(h, f(0.01))
        if g < self.max_distance and self.may_reach(entry, g):
            self.push(n, entry, g, add(g, h))

    def expand_edge(self, n, m, xl, xr, gy):
        p, gl = n.entry, self.goal
        t = -1.0
        if p.y != gl.y:
            t = mul(sub(gy, p.y), fast_recip(sub(gl.y, p.y)))
        if t >= 0:
            x = clamp(add(p.x, mul(t, sub(gl.x, p.x))), xl, xr)
        else:
            x = add(mul(F09, clamp(p.x, xl, xr)), mul(F01, clamp(gl.x, xl, xr)))
        self.cost(n, Point(x, gy, p.map, m))

    def expand_portal(self, n, index, left):
        if index == 0xFFFF:
            return
        pm = self.maps[n.entry.map]
        if index >= len(pm.portals):
            return
        portal = pm.portals[index]
        if portal.flags & 4 or portal.pair is None or portal.other in self.blocked:
            return
        t, p, gl = n.entry.trap, n.entry, self.goal
        for m in portal.pair.traps:
            ex = self.nodes.get(m.id)
            if ex is not None and ex.closed:
                continue
            tx, bx = (t.tl, t.bl) if left else (t.tr, t.br)
            mtx, mbx = (m.tr, m.br) if left else (m.tl, m.bl)
            ax, ay = (tx, t.ty) if t.ty < m.ty else (mtx, m.ty)
            cx, cy = (bx, t.by) if t.by > m.by else (mbx, m.by)
            if cy > ay:
                continue
            dx, dy = sub(cx, ax), sub(cy, ay)
            r = intersect_lines(p.x, p.y, sub(gl.x, p.x), sub(gl.y, p.y), ax, ay, dx, dy)
            if r is not None and r[1] >= 0:
                fv = r[1] if r[1] < 1 else 1.0
            else:
                length = add(mul(dx, dx), mul(dy, dy))
                if length > 0:
                    fp = clamp(div(add(mul(sub(p.x, ax), dx), mul(sub(p.y, ay), dy)), length), 0.0, 1.0)
                    fg = clamp(div(add(mul(sub(gl.x, ax), dx), mul(sub(gl.y, ay), dy)), length), 0.0, 1.0)
                    fv = add(mul(F09, fp), mul(F01, fg))
                else:
                    fv = 0.0
            self.cost(n, Point(add(ax, mul(fv, dx)), add(ay, mul(fv, dy)), portal.pair.map, m))

    def expand(self, n):
        t = n.entry.trap
        for m in t.above:
            if m is None or (m.id in self.nodes and self.nodes[m.id].closed):
                continue
            self.expand_edge(n, m, t.tl if t.tl > m.bl else m.bl, t.tr if t.tr < m.br else m.br, m.by)
        for m in t.below:
            if m is None or (m.id in self.nodes and self.nodes[m.id].closed):
                continue
            self.expand_edge(n, m, t.bl if t.bl > m.tl else m.tl, t.br if t.br < m.tr else m.tr, m.ty)
        self.expand_portal(n, t.pleft, True)
        self.expand_portal(n, t.pright, False)


def reverse(last):
    nxt = None
    while last is not None:
        parent = last.parent
        last.parent = nxt
        nxt, last = last, parent


def query_route(maps, blocked, rect, sx, sy, smi, gx, gy, gmi, max_distance, max_count):
    """(way points, nodes expanded)."""
    st = find_buffer(maps, sx, sy, smi)
    if st is None:
        return [], 0
    start = Point(sx, sy, smi, st)
    gt, lx, ly = locate(maps, gx, gy, gmi)
    goal = Point(lx, ly, gmi, gt)
    if st is gt:
        return [goal], 0
    r = Route(maps, blocked, goal, max_distance)
    best, best_t, best_map = INF, None, 0
    r.push(None, start, 0.0, 0.0)
    while r.heap.a:
        n = r.heap.a[0]
        r.heap.remove(0)
        n.closed = 1
        r.expanded += 1
        t = n.entry.trap
        if t is gt:
            reverse(n)
            return Funnel(maps, r.nodes, start, goal, max_count).run(), r.expanded
        d = distance(goal.x, goal.y, t)
        if d < best:
            best, best_t, best_map = d, t, n.entry.map
        r.expand(n)
    if best_t is not None and contains(goal.x, goal.y, best_t):
        reverse(r.nodes[best_t.id])
        target = Point(goal.x, goal.y, best_map, best_t)
        return Funnel(maps, r.nodes, start, target, max_count).run(), r.expanded
    dx, dy = sub(gx, sx), sub(gy, sy)
    k = fast_rsqrt(add(mul(dx, dx), mul(dy, dy)))
    return walk(maps, blocked, rect, sx, sy, smi, mul(dx, k), mul(dy, k), max_distance, 1, max_count), r.expanded


# --------------------------------------------------------------------------
# Walking in a direction.

TOP, RIGHT, BOTTOM, LEFT, NO_EDGE = 0, 1, 2, 3, 4
NEXT_EDGE = [[3, 0, 1, 2], [1, 2, 3, 0]]
PARTNER = bitsf(0x3F7FFFEF)


class WalkFailed(Exception):
    pass


class Walker:
    def __init__(self, maps, blocked, rect, sx, sy, smi, dx, dy, dist, max_count):
        self.maps, self.blocked, self.rect = maps, blocked, rect
        self.start = (sx, sy, smi)
        self.dx, self.dy, self.remaining = dx, dy, dist
        self.max_count, self.out = max_count, []
        self.entry = NO_EDGE
        self.wall = None

    def limit(self):
        if not Log.dir_limit:
            Log.dir_limit = True
            Log.lines.append("PathDir limit")
        raise WalkFailed()

    def edges(self):
        t = self.trap
        self.e = [(t.tl, t.ty, sub(t.tr, t.tl), 0.0),
                  (t.tr, t.ty, sub(t.br, t.tr), sub(t.by, t.ty)),
                  (t.br, t.by, sub(t.bl, t.br), 0.0),
                  (t.bl, t.by, sub(t.tl, t.bl), sub(t.ty, t.by))]

    def write(self):
        if len(self.out) >= self.max_count:
            return
        if self.out and self.out[-1].x == self.px and self.out[-1].y == self.py:
            if self.out[-1].map != self.map:
                self.out[-1] = Point(self.px, self.py, self.map, self.trap)
            return
        self.out.append(Point(self.px, self.py, self.map, self.trap))

    def usable_portal(self, t, mi, edge):
        index = t.pleft if edge == LEFT else t.pright
        if index == 0xFFFF or mi >= len(self.maps) or index >= len(self.maps[mi].portals):
            return None
        p = self.maps[mi].portals[index]
        if p.other >= len(self.maps) or p.other in self.blocked or p.pair is None:
            return None
        return p

    def run(self, mode):
        sx, sy, smi = self.start
        self.trap, self.px, self.py = locate(self.maps, sx, sy, smi)
        self.map = smi
        if abs(self.dy) < f(0.001):
            self.dx, self.dy = (PARTNER if self.dx > 0 else -PARTNER), f(0.001)
        elif abs(self.dx) < f(0.001):
            self.dx, self.dy = f(0.001), (PARTNER if self.dy > 0 else -PARTNER)
        if self.trap is None:
            return []
        try:
            self.edges()
            self.walk()
            if mode != 0:
                return self.out
            previous, passes = None, 0
            while self.remaining != 0:
                if self.trap is previous:
                    break
                previous = self.trap
                if passes >= 500:
                    self.limit()
                passes += 1
                if self.slide():
                    self.walk()
        except WalkFailed:
            return []
        return self.out

    def exit_edge(self):
        cands = [TOP if self.dy > 0 else BOTTOM, LEFT, RIGHT]
        opposite = (self.entry + 2) & 3 if self.entry < NO_EDGE else NO_EDGE
        group, best = [], 0.0
        outside, out_amount, out_s = None, 0.0, 0.0
        for e in cands:
            if e == opposite:
                continue
            ex, ey, edx, edy = self.e[e]
            r = intersect_lines(ex, ey, edx, edy, self.px, self.py, self.dx, self.dy)
            if r is None:
                continue
            t, s = r
            if f(-0.001) <= t <= f(1.001):
                if not group or s > add(best, f(0.01)):
                    group, best = [], s
                elif s < sub(best, f(0.01)):
                    continue
                group.append((e, s))
            elif not group:
                amount = f(-t) if t < 0 else sub(t, 1.0)
                if outside is None or amount < out_amount:
                    outside, out_amount, out_s = e, amount, s
        if len(group) == 1:
            return group[0]
        if not group:
            if outside is None:
                raise WalkFailed()
            return outside, out_s
        t = self.trap
        top = abs(sub(self.py, t.by)) > abs(sub(self.py, t.ty))
        xl, xr, y = (t.tl, t.tr, t.ty) if top else (t.bl, t.br, t.by)
        cx = xl if abs(sub(self.px, xr)) > abs(sub(self.px, xl)) else xr
        found, best_score = None, 0.0
        for e, s in group:
            if e in (LEFT, RIGHT) and t.ty == t.by:
                continue
            ex, ey, edx, edy = self.e[e]
            length = fsqrt(add(mul(edx, edx), mul(edy, edy)))
            score = div(add(mul(self.dx, edx), mul(self.dy, edy)), length) if length > 0 else 0.0
            if not (abs(sub(ex, cx)) <= f(0.01) and abs(sub(ey, y)) <= f(0.01)):
                score = -score
            if found is None or score > best_score:
                found, best_score = (e, s), score
        if found is None:
            raise WalkFailed()
        return found

    def set_wall(self, edge, sx, sy, ex, ey):
        dx, dy = sub(ex, sx), sub(ey, sy)
        side = 0 if add(mul(dx, self.dx), mul(dy, self.dy)) > 0 else 1
        self.wall = [side, sx, sy, ex, ey, dx, dy, edge, self.map, self.trap]

    def enter(self, t, edge):
        self.trap, self.entry = t, edge
        self.edges()

    def overlaps(self, edge_top, t):
        nxt = t.above if edge_top else t.below
        xl, xr, y = (t.tl, t.tr, t.ty) if edge_top else (t.bl, t.br, t.by)
        ls, rs = [], []
        for i in range(2):
            if nxt[i] is None:
                break
            o = nxt[i]
            oxl, oxr, oy = (o.bl, o.br, o.by) if edge_top else (o.tl, o.tr, o.ty)
            if abs(sub(oy, y)) >= f(0.01):
                Log.lines.append("PathDir overlap")
            ls.append(xl if xl > oxl else oxl)
            rs.append(xr if xr < oxr else oxr)
        return nxt, xl, xr, y, ls, rs

    def cross_horizontal(self, e):
        top = e == TOP
        nxt, xl, xr, y, l, r = self.overlaps(top, self.trap)
        x, into, wl, wr = self.px, None, xl, xr
        if len(l) == 2:
            if x < l[0]:
                wr = l[0]
            elif x > r[1]:
                wl = r[1]
            elif x == r[0] and x == l[1]:
                into = nxt[1] if self.dx > 0 else nxt[0]
            elif l[0] <= x <= r[0]:
                into = nxt[0]
            elif l[1] <= x <= r[1]:
                into = nxt[1]
            else:
                wl, wr = r[0], l[1]
        elif len(l) == 1:
            if x < l[0]:
                wr = l[0]
            elif not x > r[0]:
                into = nxt[0]
            else:
                wl = r[0]
        if into is not None:
            self.enter(into, e)
            return True
        if top:
            self.set_wall(e, wl, y, wr, y)
        else:
            self.set_wall(e, wr, y, wl, y)
        return False

    def cross_side(self, e):
        portal = self.usable_portal(self.trap, self.map, e)
        if portal is not None:
            for m in portal.pair.traps:
                ax = m.tl if e == RIGHT else m.tr
                bx = m.bl if e == RIGHT else m.br
                dx, dy = sub(bx, ax), sub(m.by, m.ty)
                length = add(mul(dx, dx), mul(dy, dy))
                if not length > 0:
                    continue
                fv = div(add(mul(sub(self.px, ax), dx), mul(sub(self.py, m.ty), dy)), length)
                if f(-0.01) <= fv <= f(1.01):
                    self.map = portal.pair.map
                    self.enter(m, e)
                    self.write()
                    return True
        sx, sy, dx, dy = self.e[e]
        self.set_wall(e, sx, sy, add(sx, dx), add(sy, dy))
        return False

    def walk(self):
        crossings = 0
        while True:
            e, s = self.exit_edge()
            t = self.trap
            clamped = False
            if e in (TOP, BOTTOM):
                xl, xr, y = (t.tl, t.tr, t.ty) if e == TOP else (t.bl, t.br, t.by)
                x = add(self.px, mul(s, self.dx))
                xx = xl if x < xl else (xr if x > xr else x)
                clamped, xy = xx != x, y
            else:
                qx, qy = add(self.px, mul(s, self.dx)), add(self.py, mul(s, self.dy))
                ctop = t.tr if e == RIGHT else t.tl
                cbot = t.br if e == RIGHT else t.bl
                if qy > t.ty:
                    xx, xy, clamped = ctop, t.ty, True
                elif qy < t.by:
                    xx, xy, clamped = cbot, t.by, True
                else:
                    xx, xy = qx, qy
            if clamped:
                ex, ey = sub(xx, self.px), sub(xy, self.py)
                length = fsqrt(add(mul(ex, ex), mul(ey, ey)))
            else:
                length = s if s > 0 else 0.0
            if length <= self.remaining:
                self.px, self.py = xx, xy
                self.remaining = sub(self.remaining, length)
            else:
                self.px = add(self.px, mul(self.remaining, self.dx))
                self.py = add(self.py, mul(self.remaining, self.dy))
                self.remaining = 0.0
            if self.remaining == 0:
                rc = self.rect
                if rc is None or (sub(rc[0], 1024.0) <= self.px < add(rc[2], 1024.0) and
                                  sub(rc[1], 1024.0) <= self.py < add(rc[3], 1024.0)):
                    self.write()
                return
            passed = self.cross_horizontal(e) if e in (TOP, BOTTOM) else self.cross_side(e)
            if not passed:
                self.write()
                return
            crossings += 1
            if crossings > 500:
                self.limit()

    def next_piece(self):
        side, _, _, _, _, _, _, wedge, wmap, t = self.wall
        s = side
        if wedge == TOP:
            e = LEFT if s else RIGHT
        elif wedge == BOTTOM:
            e = RIGHT if s else LEFT
        elif wedge == RIGHT:
            if s:
                e = LEFT if t.above[0] is None and t.tl == t.tr else TOP
            else:
                e = LEFT if t.below[0] is None and t.bl == t.br else BOTTOM
        else:
            if s:
                e = RIGHT if t.below[0] is None and t.bl == t.br else BOTTOM
            else:
                e = RIGHT if t.above[0] is None and t.tl == t.tr else TOP
        mi, x = wmap, self.px
        for _ in range(21):
            if e in (TOP, BOTTOM):
                top = e == TOP
                nxt, xl, xr, y, l, r = self.overlaps(top, t)
                k = s if top else 1 - s
                count = len(l)
                rr = r[-1] if count else 0.0
                into, found = None, False
                if not count:
                    wl, wr, found = xl, xr, True
                elif l[0] > x or (l[0] == x and k == 1 and xl < l[0]):
                    wl, wr, found = xl, l[0], True
                elif rr < x or (rr == x and k == 0 and rr < xr):
                    wl, wr, found = rr, xr, True
                elif count == 1:
                    into = nxt[0]
                elif x < r[0] or (x == r[0] and k == 1):
                    into = nxt[0]
                elif l[1] >= x and not (l[1] == x and k == 0):
                    wl, wr, found = r[0], l[1], True
                else:
                    into = nxt[1]
                if not found:
                    e = NEXT_EDGE[s][e]
                    t = into
                    continue
                if top:
                    sx, ex = wl, wr
                else:
                    sx, ex = wr, wl
                sy = ey = y
            else:
                right = e == RIGHT
                topx = t.tr if right else t.tl
                botx = t.br if right else t.bl
                near_top = abs(sub(self.px, topx)) <= f(0.01) and abs(sub(self.py, t.ty)) <= f(0.01)
                near_bot = abs(sub(self.px, botx)) <= f(0.01) and abs(sub(self.py, t.by)) <= f(0.01)
                if not near_top and not near_bot:
                    e = NEXT_EDGE[s][e]
                    continue
                portal = self.usable_portal(t, mi, e)
                if portal is not None:
                    equal_takes = (s == 0) if right else (s == 1)
                    taken, remembered = None, None
                    for m in portal.pair.traps:
                        if m.by < self.py or (equal_takes and m.by == self.py):
                            taken = m
                            break
                        if m.by == self.py:
                            remembered = m
                    if taken is None:
                        taken = remembered
                    if taken is not None:
                        t, mi = taken, portal.pair.map
                        continue
                if right:
                    sx, sy, ex, ey = topx, t.ty, botx, t.by
                else:
                    sx, sy, ex, ey = botx, t.by, topx, t.ty
            return [s, sx, sy, ex, ey, sub(ex, sx), sub(ey, sy), e, mi, t]
        self.limit()

    def slide(self):
        """True when the walker left the wall with distance to go."""
        pieces = 0
        while True:
            w = self.wall
            tx, ty = (w[1], w[2]) if w[0] else (w[3], w[4])
            if w[7] in (TOP, BOTTOM):
                gap = abs(sub(tx, self.px))
                if self.remaining < gap:
                    self.px = add(self.px, self.remaining if tx > self.px else f(-self.remaining))
                    self.remaining = 0.0
                    self.write()
                    return False
                self.px = tx
                self.remaining = sub(self.remaining, gap)
            else:
                ex, ey = sub(tx, self.px), sub(ty, self.py)
                gap = fsqrt(add(mul(ex, ex), mul(ey, ey)))
                if self.remaining < gap:
                    k = div(self.remaining, gap)
                    self.px = add(self.px, mul(ex, k))
                    self.py = add(self.py, mul(ey, k))
                    self.remaining = 0.0
                    self.write()
                    return False
                self.px, self.py = tx, ty
                self.remaining = sub(self.remaining, gap)
            while True:
                piece = self.next_piece()
                if piece[5] != 0 or piece[6] != 0:
                    break
                self.wall[9], self.wall[8], self.wall[7] = piece[9], piece[8], piece[7]
                pieces += 1
                if pieces > 500:
                    self.limit()
            pdx, pdy = piece[5], piece[6]
            length_sq = add(mul(pdx, pdx), mul(pdy, pdy))
            off = stop = False
            if length_sq >= f(0.0001):
                length = fsqrt(length_sq)
                nx, ny = div(pdx, length), div(pdy, length)
                along = add(mul(self.dx, nx), mul(self.dy, ny))
                if self.wall[0]:
                    along = -along
                if sub(mul(self.dy, nx), mul(self.dx, ny)) < 0:
                    off = True
                elif along < 0:
                    stop = True
                elif piece[8] != self.map:
                    off = True
            if off or stop:
                self.map, self.trap = piece[8], piece[9]
                self.write()
                if stop:
                    self.remaining = 0.0
                    return False
                self.entry = NO_EDGE
                self.edges()
                return True
            if sub(mul(pdx, self.wall[6]), mul(pdy, self.wall[5])) != 0:
                self.map, self.trap = piece[8], piece[9]
                self.write()
            self.wall = piece
            pieces += 1
            if pieces > 500:
                self.limit()


def walk(maps, blocked, rect, sx, sy, smi, dx, dy, dist, mode, max_count):
    return Walker(maps, blocked, rect, sx, sy, smi, dx, dy, dist, max_count).run(mode)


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


ROUTE_LIMITS = [25.0, 525.0, 5000.0, 100000.0]
COUNTS = [1, 2, 3, 8, 64]
QUERY_HEAD = struct.Struct("<BBH2fI2fIfII")
WAY_POINT = struct.Struct("<2fIi")


def random_point(rng, maps, boxes, margin):
    pick = rng.next() % 100
    mi = 0 if pick < 85 or len(maps) < 2 else 1 + rng.next() % (len(maps) - 1)
    x0, y0, x1, y1 = boxes[mi]
    return (f(x0 - margin + rng.unit() * (x1 - x0 + 2 * margin)),
            f(y0 - margin + rng.unit() * (y1 - y0 + 2 * margin)), mi)


def queries(maps, rect, count, seed):
    """Random route and walk queries and their answers; per query a 40-byte
    head {u8 kind (0 route, 1 walk), u8 mode, u16 blocked map (0xFFFF none),
    f32 start x, y, u32 start map, f32 goal x, y (a walk: direction x, y),
    u32 goal map, f32 distance, u32 maxCount, u32 count}, then count way
    points {f32 x, y, u32 map, i32 trapezoid id}."""
    rng = ParkMiller(seed)
    boxes = [bounds(m) for m in maps]
    out = []
    for _ in range(count):
        kind = rng.next() % 2
        blocked_map = 0xFFFF
        if len(maps) > 1 and rng.next() % 4 == 0:
            blocked_map = 1 + rng.next() % (len(maps) - 1)
        blocked = set() if blocked_map == 0xFFFF else {blocked_map}
        sx, sy, smi = random_point(rng, maps, boxes, 60)
        max_count = COUNTS[rng.next() % len(COUNTS)]
        if kind == 0:
            mode = 0
            if rng.next() % 3 == 0:
                # A goal near the start.
                gx, gy, gmi = f(sx + (rng.unit() - 0.5) * 600), f(sy + (rng.unit() - 0.5) * 600), smi
            else:
                gx, gy, gmi = random_point(rng, maps, boxes, 80)
            dist = f(ROUTE_LIMITS[rng.next() % len(ROUTE_LIMITS)])
            points, _ = query_route(maps, blocked, rect, sx, sy, smi, gx, gy, gmi, dist, max_count)
        else:
            mode = rng.next() % 2
            axis = rng.next() % 6
            if axis < 4:
                gx, gy = [(1.0, 0.0), (-1.0, 0.0), (0.0, 1.0), (0.0, -1.0)][axis]
            else:
                angle = rng.unit() * 2 * math.pi
                gx, gy = f(math.cos(angle)), f(math.sin(angle))
            gmi = 0
            dist = f(rng.unit() * 3000)
            points = walk(maps, blocked, rect, sx, sy, smi, gx, gy, dist, mode, max_count)
        out.append(QUERY_HEAD.pack(kind, mode, blocked_map, sx, sy, smi, gx, gy, gmi, dist, max_count,
                                   len(points)))
        out += [WAY_POINT.pack(p.x, p.y, p.map, p.trap.id if p.trap else -1) for p in points]
    return b"".join(out)


# --------------------------------------------------------------------------
# Exact Euclidean shortest paths among the walls of a maze (visibility graph
# and Dijkstra, in double precision), the lower bound of every route.

def orient(ax, ay, bx, by, cx, cy):
    v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
    return (v > 0) - (v < 0)


def crosses(p, q, w):
    """Whether segment p-q crosses the wall w properly (touching ends do not count)."""
    a, b = (w[0], w[1]), (w[2], w[3])
    o1, o2 = orient(*p, *q, *a), orient(*p, *q, *b)
    o3, o4 = orient(*a, *b, *p), orient(*a, *b, *q)
    return o1 * o2 < 0 and o3 * o4 < 0


def inside_polygon(poly, x, y):
    inside = False
    for i in range(len(poly)):
        (ax, ay), (bx, by) = poly[i], poly[(i + 1) % len(poly)]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


class Visibility:
    def __init__(self, walls):
        self.walls = walls[4:]  # the obstacles' edges; the rectangle's sides bound nothing inside
        self.polys = [[(w[0], w[1]) for w in walls[i:i + 4]] for i in range(4, len(walls), 4)]
        self.corners = [p for poly in self.polys for p in poly]
        n = len(self.corners)
        self.edges = [[] for _ in range(n)]
        for i in range(n):
            for j in range(i + 1, n):
                if self.visible(self.corners[i], self.corners[j]):
                    d = math.dist(self.corners[i], self.corners[j])
                    self.edges[i].append((j, d))
                    self.edges[j].append((i, d))

    def visible(self, p, q):
        if any(crosses(p, q, w) for w in self.walls):
            return False
        mx, my = (p[0] + q[0]) / 2, (p[1] + q[1]) / 2
        for poly in self.polys:
            # Along an edge of the obstacle: on its boundary, not inside.
            if p in poly and q in poly and abs(poly.index(p) - poly.index(q)) in (1, len(poly) - 1):
                continue
            if inside_polygon(poly, mx, my):
                return False
        return True

    def shortest(self, s, g):
        import heapq
        if self.visible(s, g):
            return math.dist(s, g)
        n = len(self.corners)
        dist = [INF] * (n + 1)
        heap = []
        for i, c in enumerate(self.corners):
            if self.visible(s, c):
                dist[i] = math.dist(s, c)
                heap.append((dist[i], i))
        heapq.heapify(heap)
        to_goal = {i: math.dist(c, g) for i, c in enumerate(self.corners) if self.visible(c, g)}
        best = INF
        while heap:
            d, i = heapq.heappop(heap)
            if d > dist[i] or d >= best:
                continue
            if i in to_goal:
                best = min(best, d + to_goal[i])
            for j, w in self.edges[i]:
                if d + w < dist[j]:
                    dist[j] = d + w
                    heapq.heappush(heap, (dist[j], j))
        return best


def shortest_pairs(maps, walls, count, seed):
    """count pairs of points strictly inside the ground's trapezoids and
    their shortest distance among the walls: per pair f32 sx, sy, gx, gy
    and f64 length (infinite when the goal cannot be reached)."""
    vis = Visibility(walls)
    rng = ParkMiller(seed)
    x0, y0, x1, y1 = bounds(maps[0])
    out = []
    while len(out) < count:
        pts = []
        while len(pts) < 2:
            x, y = f(x0 + rng.unit() * (x1 - x0)), f(y0 + rng.unit() * (y1 - y0))
            if find_exact(maps, x, y, 0) is not None:
                pts.append((x, y))
        out.append(struct.pack("<4fd", *pts[0], *pts[1], vis.shortest(pts[0], pts[1])))
    return b"".join(out)


def read_walls(path):
    with open(path) as fh:
        return [tuple(float(w) for w in line.split()) for line in fh if line.strip()]


def read_rect(info):
    with open(info) as fh:
        for line in fh:
            words = line.split()
            if words and words[0] == "rect":
                return [f(float(w)) for w in words[1:5]]
    return None


def check_answers(maps, rect, answers):
    """The client's answers in the routes format (queries it chose, its way
    points) against this reference, bit for bit: (queries, differences,
    lines about the first differences)."""
    at, count, differences, lines = 0, 0, 0, []
    while at + QUERY_HEAD.size <= len(answers):
        (kind, mode, blocked_map, sx, sy, smi, gx, gy, gmi, dist, max_count,
         n) = QUERY_HEAD.unpack_from(answers, at)
        at += QUERY_HEAD.size
        theirs = [WAY_POINT.unpack_from(answers, at + i * WAY_POINT.size) for i in range(n)]
        at += n * WAY_POINT.size
        blocked = set() if blocked_map == 0xFFFF else {blocked_map}
        if kind == 0:
            points, _ = query_route(maps, blocked, rect, sx, sy, smi, gx, gy, gmi, dist, max_count)
        else:
            points = walk(maps, blocked, rect, sx, sy, smi, gx, gy, dist, mode, max_count)
        ours = [(p.x, p.y, p.map, p.trap.id if p.trap else -1) for p in points]
        same = len(ours) == len(theirs) and all(
            fbits(a[0]) == fbits(b[0]) and fbits(a[1]) == fbits(b[1]) and a[2] == b[2] and a[3] == b[3]
            for a, b in zip(ours, theirs))
        if not same:
            differences += 1
            if len(lines) < 5:
                lines.append(f"query {count} kind {kind} mode {mode} from ({sx!r}, {sy!r}, {smi}) to/along "
                             f"({gx!r}, {gy!r}, {gmi}) distance {dist!r} max {max_count}: client {theirs}, "
                             f"reference {ours}")
        count += 1
    if at != len(answers):
        lines.append(f"{len(answers) - at} bytes after the last query")
        differences += 1
    return count, differences, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["locate", "routes", "shortest", "check"])
    parser.add_argument("--answers", help="the client's answers in the routes format (check)")
    parser.add_argument("--least", type=int, default=1, help="the fewest queries the answers must hold (check)")
    parser.add_argument("--walls", help="the maze's .walls file (shortest)")
    parser.add_argument("--info", help="the generator's .info file (the map rect of the walks)")
    parser.add_argument("--chunk", required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out")
    args = parser.parse_args()
    with open(args.chunk, "rb") as fh:
        maps = read_chunk(fh.read())
    if args.command == "check":
        with open(args.answers, "rb") as fh:
            count, differences, lines = check_answers(maps, read_rect(args.info) if args.info else None, fh.read())
        for line in lines:
            print(line)
        print(f"pathref check: {count} queries, {differences} differ")
        return 1 if differences or count < args.least else 0
    if not args.out:
        parser.error("--out is required")
    if args.command == "locate":
        data = locate_points(maps, args.count, args.seed)
    elif args.command == "shortest":
        data = shortest_pairs(maps, read_walls(args.walls), args.count, args.seed)
    else:
        data = queries(maps, read_rect(args.info) if args.info else None, args.count, args.seed)
    with open(args.out, "wb") as fh:
        fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
