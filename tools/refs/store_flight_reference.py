#!/usr/bin/env python3
"""Known answers of the store's product flight, worked out here in double
precision apart from the client: the picture that flies into the cart grows
or shrinks from its start size to its end size and moves from its start to
its end position along a line, plus a turn of a circle whose radii are half
its start width and height, so that it starts and ends half its start width
to the right of those positions.

    store_flight_reference.py OUT.inc

The file holds s_storeFlightCases: {picture, start x, start y, start width,
start height, end x, end y, end size, v, x0, y0, x1, y1}.
"""
import math
import os
import random
import sys


def rect(f, v):
    start_x, start_y, start_w, start_h, end_x, end_y, end_size = f
    w = start_w + (end_size - start_w) * v
    h = start_h + (end_size - start_h) * v
    x = start_x + (end_x - start_x) * v + start_w * 0.5 * math.cos(2 * math.pi * v)
    y = start_y + (end_y - start_y) * v + start_h * 0.5 * math.sin(2 * math.pi * v)
    return x, y, x + w, y + h


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    flights = [(100.0, 200.0, 128.0, 96.0, 900.0, 40.0, 32.0),
               (0.0, 0.0, 256.0, 256.0, 0.0, 0.0, 256.0),
               (512.5, 300.25, 64.0, 64.0, 10.0, 700.0, 16.0)]
    rng = random.Random(0xF1167)
    for _ in range(5):
        flights.append(tuple(float(rng.randint(0, 1024)) for _ in range(4))
                       + (float(rng.randint(0, 1024)), float(rng.randint(0, 768)),
                          float(rng.randint(8, 128))))
    lines = []
    for n, f in enumerate(flights):
        for v in (0.0, 0.25, 0.5, 0.75, 1.0, 0.98, 0.1234):
            r = rect(f, v)
            lines.append("{%d, %s, %r, %s}," % (300000 + n, ", ".join(repr(c) for c in f), v,
                                               ", ".join("%.6f" % c for c in r)))
    with open(sys.argv[1] + ".tmp", "w") as out:
        out.write("// Written by tools/refs/store_flight_reference.py; do not edit.\n")
        out.write("struct StoreFlightCase {\n    unsigned picture;\n"
                  "    double startX, startY, startWidth, startHeight, endX, endY, endSize, v;\n"
                  "    double rect[4];\n};\n")
        out.write("static const StoreFlightCase s_storeFlightCases[] = {\n")
        for line in lines:
            out.write(line + "\n")
        out.write("};\n")
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
