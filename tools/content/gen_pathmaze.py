#!/usr/bin/env python3
"""Path maps for the route, funnel and walk tests and the route benchmark:
a rectangle of ground with obstacles (slanted convex quadrilaterals and
upright rectangles), cut into a true trapezoidal map, and bridge maps that
span some of the rectangles, joined to the ground on both sides by portal
pairs (every third bridge's portals closed).

The ground is cut at the y of every vertex (global slabs); within a slab
every walkable stretch between two walls is one trapezoid. With the
vertices' heights distinct, a trapezoid meets at most two trapezoids above
and two below. Point location: a balanced tree of Y nodes over the slabs
and, per slab, a balanced tree of X nodes over its walls.

Usage:
  gen_pathmaze.py --check
      Nothing of it is committed: builds the small and medium mazes twice
      and checks that they come out the same and well formed (exit code 1
      otherwise).
  gen_pathmaze.py --out DIR [--names maze_small,...]
writes NAME.chunk (a full Path chunk), NAME.info ("rect x0 y0 x1 y1",
"maps N", "trapezoids ...") and NAME.walls (one line "x0 y0 x1 y1" per wall
segment of the input: the obstacles' edges and the rectangle's sides).
"""
import argparse
import bisect
import itertools
import math
import os
import struct
import sys
import zlib

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("content",)]
import gen_map  # noqa: E402

NONE32 = 0xFFFFFFFF
NO_PORTAL = 0xFFFF
f32 = gen_map.f32
rec = gen_map.rec

# (name, seed, obstacle columns, rows, cell size, bridges)
MAZES = [("maze_small", 3, 4, 3, 400.0, 2), ("maze_medium", 5, 12, 10, 320.0, 6),
         ("maze_large", 7, 32, 30, 300.0, 12)]


def make_obstacles(rng, cols, rows, cell, bridges):
    """(polygons clockwise as seen with y up, rectangles chosen as bridges)."""
    polys, rects = [], []
    rect_cells = set()
    while len(rect_cells) < min(bridges, cols * rows):
        rect_cells.add(rng.below(cols * rows))
    for r in range(rows):
        for c in range(cols):
            cx = (c + 0.5) * cell + (rng.below(41) - 20)
            cy = (r + 0.5) * cell + (rng.below(41) - 20)
            if r * cols + c in rect_cells:
                w = cell * (0.25 + rng.below(20) / 100.0)
                h = cell * (0.3 + rng.below(20) / 100.0)
                x0, x1 = f32(cx - w / 2), f32(cx + w / 2)
                y0, y1 = f32(cy - h / 2 + rng.below(1000) / 997.0), f32(cy + h / 2 + rng.below(1000) / 991.0)
                polys.append([(x0, y1), (x1, y1), (x1, y0), (x0, y0)])
                rects.append(len(polys) - 1)
                continue
            if rng.below(6) == 0:
                continue  # an open cell
            base = rng.below(360) * math.pi / 180
            pts = []
            for k in range(4):
                a = base - k * math.pi / 2 + (rng.below(41) - 20) * math.pi / 180
                rad = cell * (0.18 + rng.below(12) / 100.0)
                pts.append((f32(cx + rad * math.cos(a)), f32(cy + rad * math.sin(a) + rng.below(1000) / 1009.0)))
            polys.append(pts)
    return polys, rects


class Maze:
    def __init__(self, seed, cols, rows, cell, bridges):
        rng = gen_map.ParkMiller(seed)
        self.rect = [0.0, 0.0, f32(cols * cell), f32(rows * cell)]
        self.polys, self.bridge_rects = make_obstacles(rng, cols, rows, cell, bridges)
        x0, y0, x1, y1 = self.rect
        # Walls: (upper point, lower point) of every non-horizontal edge.
        self.walls = [((x0, y1), (x0, y0)), ((x1, y1), (x1, y0))]
        self.segments = [(x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)]
        for poly in self.polys:
            for i in range(len(poly)):
                a, b = poly[i], poly[(i + 1) % len(poly)]
                self.segments.append((a[0], a[1], b[0], b[1]))
                if a[1] != b[1]:
                    self.walls.append((a, b) if a[1] > b[1] else (b, a))
        ys = sorted(set([y0, y1] + [p[1] for poly in self.polys for p in poly]))
        self.ys = ys
        self.build()

    @staticmethod
    def x_at(wall, y):
        (ux, uy), (lx, ly) = wall
        if y == uy:
            return ux
        if y == ly:
            return lx
        return f32(lx + (ux - lx) * (y - ly) / (uy - ly))

    def build(self):
        """Slabs of trapezoids: (bottom y, top y, [(left wall, right wall)])."""
        self.slabs = []
        # Every wall spans the slabs from its lower to its upper end's y;
        # each slab lists its walls in the order of self.walls.
        slab_of = {y: k for k, y in enumerate(self.ys)}
        spans = [[] for _ in range(len(self.ys) - 1)]
        for w in self.walls:
            for k in range(slab_of[w[1][1]], slab_of[w[0][1]]):
                spans[k].append(w)
        for k in range(len(self.ys) - 1):
            yb, yt = self.ys[k], self.ys[k + 1]
            ym = (yb + yt) / 2
            crossing = spans[k]
            crossing.sort(key=lambda w: self.x_at(w, yb) + self.x_at(w, yt) + 1e-9 * (w[0][0] + w[1][0]))
            # Walls alternate: walkable to the right of the even ones.
            crossing.sort(key=lambda w: (w[1][0] + (w[0][0] - w[1][0]) * (ym - w[1][1]) / (w[0][1] - w[1][1])))
            pairs = [(crossing[i], crossing[i + 1]) for i in range(0, len(crossing), 2)]
            self.slabs.append((yb, yt, pairs))

    def ground(self):
        traps = []  # [slab, bl, br, tl, tr, yb, yt, left wall, right wall]
        by_slab = []
        for k, (yb, yt, pairs) in enumerate(self.slabs):
            row = []
            for lw, rw in pairs:
                row.append(len(traps))
                traps.append([k, self.x_at(lw, yb), self.x_at(rw, yb), self.x_at(lw, yt), self.x_at(rw, yt), yb, yt,
                              lw, rw])
            by_slab.append(row)
        above = [[] for _ in traps]
        below = [[] for _ in traps]
        for k in range(len(by_slab) - 1):
            upper = by_slab[k + 1]
            lefts = [traps[j][1] for j in upper]
            rights = [traps[j][2] for j in upper]
            ordered = all(a <= b for a, b in zip(lefts, lefts[1:])) and \
                all(a <= b for a, b in zip(rights, rights[1:]))
            for i in by_slab[k]:
                t = traps[i]
                if ordered:
                    # Only these may overlap t's top edge: right end beyond
                    # its left end, left end short of its right end (the
                    # test below still decides).
                    candidates = upper[bisect.bisect_right(rights, t[3]):bisect.bisect_left(lefts, t[4])]
                else:
                    candidates = upper
                for j in candidates:
                    m = traps[j]
                    if min(t[4], m[2]) > max(t[3], m[1]):
                        above[i].append(j)
                        below[j].append(i)
        for i in range(len(traps)):
            if len(above[i]) > 2 or len(below[i]) > 2:
                raise ValueError("a trapezoid with three neighbours on one edge")
        return traps, by_slab, above, below


def map_records(traps, above, below, portal_left, portal_right, portals, x_tree):
    """The ten records of one map; x_tree(vertex, xnodes, ynodes, sinks) fills the nodes and names the root kind."""
    vertices, xnodes, ynodes, sinks = [], [], [], []

    def vertex(x, y):
        vertices.append((x, y))
        return len(vertices) - 1

    root_kind = x_tree(vertex, xnodes, ynodes, sinks)
    body = []
    for i, t in enumerate(traps):
        a, b_ = (above[i] + [NONE32, NONE32])[:2], (below[i] + [NONE32, NONE32])[:2]
        body.append(struct.pack("<4I2H6f", a[0], a[1], b_[0], b_[1], portal_left.get(i, NO_PORTAL),
                                portal_right.get(i, NO_PORTAL), t[6], t[5], t[3], t[4], t[1], t[2]))
    body = b"".join(body)
    refs, pbytes = [], []
    for trap_refs, other, key, flags in portals:
        pbytes.append(struct.pack("<4HB", len(trap_refs), len(refs), other, key, flags))
        refs += trap_refs
    pbytes = b"".join(pbytes)
    header = struct.pack("<8I", 0, len(vertices), len(traps), len(xnodes), len(ynodes), len(sinks), len(portals),
                         len(refs))
    return (rec(0, header) + rec(11, b"") +
            rec(1, b"".join(struct.pack("<2f", *v) for v in vertices)) +
            rec(2, body) + rec(3, bytes([root_kind])) +
            rec(4, b"".join(struct.pack("<4I", *n) for n in xnodes)) +
            rec(5, b"".join(struct.pack("<3I", *n) for n in ynodes)) +
            rec(6, b"".join(struct.pack("<I", s) for s in sinks)) +
            rec(10, b"".join(struct.pack("<I", t) for t in refs)) +
            rec(9, pbytes))


def make_maze(seed, cols, rows, cell, bridges):
    mz = Maze(seed, cols, rows, cell, bridges)
    traps, by_slab, above, below = mz.ground()
    # Bridges over the rectangles: in the first slab inside the rectangle,
    # the trapezoids that end at its left side and begin at its right side.
    portal_left, portal_right, ground_portals = {}, {}, []
    bridge_maps = []
    for n, pi in enumerate(mz.bridge_rects):
        poly = mz.polys[pi]
        rx0, rx1, ry0 = poly[0][0], poly[1][0], poly[2][1]
        k = mz.ys.index(ry0)
        left = [i for i in by_slab[k] if traps[i][2] == rx0 and traps[i][4] == rx0]
        right = [i for i in by_slab[k] if traps[i][1] == rx1 and traps[i][3] == rx1]
        if not left or not right or left[0] in portal_right or right[0] in portal_left:
            continue
        yb, yt = mz.ys[k], mz.ys[k + 1]
        index = len(bridge_maps) + 1
        flags = 4 if n % 3 == 2 else 0
        portal_right[left[0]] = len(ground_portals)
        ground_portals.append(([left[0]], index, 2 * n, flags))
        portal_left[right[0]] = len(ground_portals)
        ground_portals.append(([right[0]], index, 2 * n + 1, flags))
        bridge_maps.append((rx0, rx1, yb, yt, 2 * n, flags))

    starts = list(itertools.accumulate([0] + [len(row) for row in by_slab]))  # first trapezoid of each slab

    def ground_tree(vertex, xnodes, ynodes, sinks):
        def slab_tree(k):
            yb, yt, pairs = mz.slabs[k]
            walls = [w for p in pairs for w in p]
            first = starts[k]

            def region(i):  # region i lies between walls i - 1 and i
                if i % 2 == 0:
                    return NONE32
                sinks.append(first + i // 2)
                return gen_map.FIRST_SINK + len(sinks) - 1

            def tree(lo, hi):  # regions lo..hi
                if lo == hi:
                    return region(lo)
                mid = (lo + hi) // 2  # split at wall mid
                w = walls[mid]
                n = len(xnodes)
                xnodes.append([vertex(mz.x_at(w, yt), yt), vertex(mz.x_at(w, yb), yb), NONE32, NONE32])
                xnodes[n][2] = tree(lo, mid)
                xnodes[n][3] = tree(mid + 1, hi)
                return n

            return tree(0, len(walls))

        def rows_tree(lo, hi):
            if hi - lo == 1:
                return slab_tree(lo)
            mid = (lo + hi) // 2
            n = len(ynodes)
            ynodes.append([vertex(mz.rect[0] - 1, mz.ys[mid]), NONE32, NONE32])
            ynodes[n][2] = rows_tree(lo, mid)
            ynodes[n][1] = rows_tree(mid, hi)
            return gen_map.FIRST_Y + n

        ynodes.append([vertex(mz.rect[0] - 1, mz.ys[0]), NONE32, NONE32])
        ynodes.append([vertex(mz.rect[0] - 1, mz.ys[-1]), NONE32, NONE32])
        ynodes[0][1] = gen_map.FIRST_Y + 1
        ynodes[1][2] = rows_tree(0, len(mz.slabs))
        return 1

    records = [map_records(traps, above, below, portal_left, portal_right, ground_portals, ground_tree)]
    for rx0, rx1, yb, yt, key, flags in bridge_maps:
        t = [0, rx0, rx1, rx0, rx1, yb, yt]

        def sink_tree(vertex, xnodes, ynodes, sinks):
            sinks.append(0)
            return 2

        records.append(map_records([t], [[]], [[]], {0: 0}, {0: 1}, [([0], 0, key, flags), ([0], 0, key + 1, flags)],
                                   sink_tree))
    tag8 = struct.pack("<I", len(records)) + b"".join(records)
    tag13 = gen_map.obstacle_grid(mz.rect, [])
    props = [0xFFFF] + [10 + i for i in range(len(bridge_maps))]
    chunk = (struct.pack("<3I", gen_map.PATH_MAGIC, gen_map.PATH_VERSION, seed) +
             rec(7, struct.pack("<H", 0)) + rec(8, tag8) +
             rec(12, struct.pack(f"<{1 + len(props)}H", len(props), *props)) +
             rec(13, tag13) + rec(14, struct.pack("<IB", zlib.crc32(tag8) ^ zlib.crc32(tag13), 0)) + rec(255, b""))
    info = [f"rect {mz.rect[0]!r} {mz.rect[1]!r} {mz.rect[2]!r} {mz.rect[3]!r}", f"maps {len(records)}",
            f"trapezoids {len(traps)} " + " ".join("1" for _ in bridge_maps)]
    walls = [f"{a!r} {b!r} {c!r} {d!r}" for a, b, c, d in mz.segments]
    return chunk, info, walls


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out")
    parser.add_argument("--names")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.check:
        for name, seed, cols, rows, cell, bridges in MAZES[:2]:
            first, second = make_maze(seed, cols, rows, cell, bridges), make_maze(seed, cols, rows, cell, bridges)
            if first != second:
                print(f"gen_pathmaze: {name} differs between two builds", file=sys.stderr)
                return 1
        return 0
    if not args.out:
        parser.error("--out is required")
    names = args.names.split(",") if args.names else None
    os.makedirs(args.out, exist_ok=True)
    for name, seed, cols, rows, cell, bridges in MAZES:
        if names and name not in names:
            continue
        chunk, info, walls = make_maze(seed, cols, rows, cell, bridges)
        gen_map.write(os.path.join(args.out, name + ".chunk"), chunk)
        gen_map.write_lines(os.path.join(args.out, name + ".info"), info)
        gen_map.write_lines(os.path.join(args.out, name + ".walls"), walls)
    return 0


if __name__ == "__main__":
    sys.exit(main())
