#!/usr/bin/env python3
"""Compares the score chart's line strips with Shapely's buffer of the same
lines: every strip's covered area (the union of its triangles) lies within
2 % of the area of the line buffered 1.5 units to each side with flat caps
and bevel joins.
    check_score_strips.py --run -- <test program and its arguments>
runs the test program (which writes the file named by VH_SCORE_STRIPS_OUT,
a path relative to the current folder) in a temporary folder, then checks
the file: per series "series N", N points of the line, "vertices V", V
points, "indices I", I vertex indices (three per triangle).
"""
import os
import subprocess
import sys
import tempfile

from shapely.geometry import LineString, Polygon
from shapely.ops import unary_union

HALF_WIDTH = 1.5
TOLERANCE = 0.02


def read_series(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    pos = 0
    series = []

    def take(tag):
        nonlocal pos
        head = lines[pos]
        if head[0] != tag:
            raise ValueError(f"line {pos + 1}: {head[0]!r}, expected {tag!r}")
        count = int(head[1])
        rows = lines[pos + 1:pos + 1 + count]
        pos += 1 + count
        return rows

    while pos < len(lines):
        points = [(float(x), float(y)) for x, y in take("series")]
        vertices = [(float(x), float(y)) for x, y in take("vertices")]
        indices = [int(row[0]) for row in take("indices")]
        series.append((points, vertices, indices))
    return series


def check(series):
    errors = []
    if not series:
        return ["no series written"]
    for number, (points, vertices, indices) in enumerate(series):
        if len(indices) % 3:
            errors.append(f"series {number}: {len(indices)} indices, not whole triangles")
            continue
        triangles = []
        for k in range(0, len(indices), 3):
            corners = [vertices[i] for i in indices[k:k + 3]]
            triangle = Polygon(corners)
            if triangle.area > 1e-9:
                triangles.append(triangle)
        covered = unary_union(triangles).area
        # cap_style 2 = flat, join_style 3 = bevel
        wanted = LineString(points).buffer(HALF_WIDTH, cap_style=2, join_style=3).area
        if abs(covered - wanted) > TOLERANCE * wanted:
            errors.append(f"series {number} ({len(points)} points): strip area {covered:.2f}, "
                          f"buffer {wanted:.2f} ({100 * (covered - wanted) / wanted:+.2f} %)")
    return errors


def main():
    args = sys.argv[1:]
    if len(args) < 3 or args[0] != "--run" or args[1] != "--":
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, VH_SCORE_STRIPS_OUT="score_strips.txt")
        result = subprocess.run(args[2:], cwd=folder, env=env)
        if result.returncode:
            print(f"the test program failed ({result.returncode})")
            return 1
        path = os.path.join(folder, "score_strips.txt")
        if not os.path.exists(path):
            print("the test program wrote no strips")
            return 1
        series = read_series(path)
    errors = check(series)
    for e in errors:
        print(e)
    print(f"score strips: {len(series)} series,", "bad" if errors else "ok")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
