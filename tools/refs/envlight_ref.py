#!/usr/bin/env python3
"""Reference directions of the environment's camera light: the view
direction f reversed and turned about the horizontal axis (f.y, -f.x, 0)
by Rodrigues' formula. The light turns by pi/3 clockwise about that axis
(a right-handed turn of -pi/3), which lifts it above the eye in a world
whose z grows downward. Writes the C++ table that env_test.cpp includes."""
import math
import sys

VIEWS = [(0, 1, 0), (1, 0, 0), (0.6, 0.8, 0), (0.3, -0.4, 0.866), (-0.5, 0.2, -0.84), (0.1, 0.1, 0.99),
         (-0.7, -0.7, 0.14)]
ANGLE = -math.pi / 3


def rodrigues(v, k, angle):
    c, s = math.cos(angle), math.sin(angle)
    kxv = [k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]]
    kdv = sum(a * b for a, b in zip(k, v))
    return [v[i] * c + kxv[i] * s + k[i] * kdv * (1 - c) for i in range(3)]


def main():
    out = open(sys.argv[1], "w") if len(sys.argv) > 1 else sys.stdout
    out.write("// Written by tools/refs/envlight_ref.py.\n")
    for f in VIEWS:
        h = math.hypot(f[0], f[1])
        axis = [f[1] / h, -f[0] / h, 0.0]
        r = rodrigues([-x for x in f], axis, ANGLE)
        out.write("{{%.6ff, %.6ff, %.6ff}, {%.6ff, %.6ff, %.6ff}},\n" % (*f, *r))


main()
