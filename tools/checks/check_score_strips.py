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
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import unary_union

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib")]
import runcheck  # noqa: E402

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
    def check_file(path):
        series = read_series(path)
        return check(series), f" {len(series)} series,"
    return runcheck.run_and_check(__doc__, "VH_SCORE_STRIPS_OUT", "score_strips.txt",
                                  "the test program wrote no strips", check_file, "score strips:")


if __name__ == "__main__":
    sys.exit(main())
