#!/usr/bin/env python3
"""Independent answers for the path-map builder's tests: a generated map of
rooms (an outer wall, closed slanted boxes and triangles, open slanted
walls), the area of its walkable region by the shoelace formula, and random
points with whether each lies on the walkable region (inside the outer wall,
inside no hole), kept only when no wall is within 0.5 of it.

Written from the geometry alone, apart from the client's code; standard
library only.

Usage:
  pathbuildref.py rooms --seed S --count N --out FILE
      FILE, little-endian: b"PBR1"; u32 segment count, each 4 f64 (x0, y0,
      x1, y1); u32 start count, each 2 f64; f64 walkable area; u32 point
      count, each f64 x, f64 y, u8 walkable.
"""
import argparse
import math
import random
import struct


def shoelace(poly):
    a = 0.0
    for i in range(len(poly)):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % len(poly)]
        a += x0 * y1 - x1 * y0
    return abs(a) / 2.0


def inside(poly, x, y):
    """Even-odd rule."""
    result = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def rooms(seed, count):
    rng = random.Random(seed)
    outer = [(-1000, -400), (-400, -1000), (400, -1000), (1000, -400),
             (1000, 400), (400, 1000), (-400, 1000), (-1000, 400)]
    holes = []
    walls = []
    cell = 300
    for row in range(5):
        for column in range(5):
            x0, y0 = -750 + column * cell, -750 + row * cell
            kind = rng.randrange(4)
            if row in (0, 4) and column in (0, 4):
                continue  # the corner cells reach past the outer wall's diagonals
            m = 30
            def p():
                return (rng.randint(x0 + m, x0 + cell - m), rng.randint(y0 + m, y0 + cell - m))
            if kind == 0:
                # A slanted box: corners near the cell's corners.
                j = lambda: rng.randint(-20, 20)
                holes.append([(x0 + 50 + j(), y0 + 50 + j()), (x0 + 250 + j(), y0 + 60 + j()),
                              (x0 + 240 + j(), y0 + 250 + j()), (x0 + 60 + j(), y0 + 240 + j())])
            elif kind == 1:
                while True:
                    tri = [p(), p(), p()]
                    if shoelace(tri) > 2000:
                        break
                # Counter-clockwise or not, the builder takes either.
                holes.append(tri)
            elif kind == 2:
                cx, cy = x0 + cell // 2, y0 + cell // 2
                walls.append([(cx - 80, cy - 50), (cx - 10, cy + 40), (cx + 70, cy - 30)])
    segments = []
    for poly in [outer] + holes:
        for i in range(len(poly)):
            segments.append(poly[i] + poly[(i + 1) % len(poly)])
    for wall in walls:
        for i in range(len(wall) - 1):
            segments.append(wall[i] + wall[i + 1])
    rng.shuffle(segments)
    starts = [(0.0, 900.0), (-900.0, 0.0)]
    area = shoelace(outer) - sum(shoelace(h) for h in holes)
    points = []
    while len(points) < count:
        x, y = rng.uniform(-1100, 1100), rng.uniform(-1100, 1100)
        if min(segment_distance(x, y, *s) for s in segments) <= 0.5:
            continue
        walkable = inside(outer, x, y) and not any(inside(h, x, y) for h in holes)
        points.append((x, y, walkable))
    return segments, starts, area, points


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["rooms"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    segments, starts, area, points = rooms(args.seed, args.count)
    out = bytearray(b"PBR1")
    out += struct.pack("<I", len(segments))
    for s in segments:
        out += struct.pack("<4d", *s)
    out += struct.pack("<I", len(starts))
    for s in starts:
        out += struct.pack("<2d", *s)
    out += struct.pack("<d", area)
    out += struct.pack("<I", len(points))
    for x, y, w in points:
        out += struct.pack("<2dB", x, y, 1 if w else 0)
    with open(args.out, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
