#!/usr/bin/env python3
"""The world map frontier's zero line against crossings computed here.

Reads the field the frontier test wrote (mapcheck/frontier_field.txt: the
raster, the sampled values row by row, the crossings the client traced) and
finds, apart from the client, every point where the sampled field crosses
zero along the raster: on each edge between two neighbouring samples of
opposite sign, the point where the straight line between their values is
zero (the vertices a marching-squares contour at level 0 passes through).
Samples of value 0 make no crossing (a product of 0 is none). Every crossing
of the client must be one of these and the other way round, within 1e-3 of
a raster cell.

  check_map_frontier.py FIELD_FILE
  check_map_frontier.py --run FIELD_FILE -- PROGRAM ARGS...   (runs the
      test program first, which writes the file)
"""
import subprocess
import sys

TOLERANCE = 1e-3  # in raster cells


def read_field(path):
    with open(path) as f:
        words = f.read().split()
    assert words[0] == "raster", "not a frontier field file"
    x0, y0 = float(words[1]), float(words[2])
    columns, rows = int(words[3]), int(words[4])
    cell = float(words[5])
    at = 6
    flat = [float(w) for w in words[at:at + columns * rows]]
    values = [flat[r * columns:(r + 1) * columns] for r in range(rows)]
    at += columns * rows
    assert words[at] == "crossings"
    count = int(words[at + 1])
    at += 2
    coords = [float(w) for w in words[at:at + 2 * count]]
    points = [(coords[2 * k], coords[2 * k + 1]) for k in range(count)]
    return x0, y0, cell, values, points


def zero_crossings(values):
    """(column, row) of every crossing, in sample units from sample (0, 0)."""
    out = []
    rows, columns = len(values), len(values[0]) if values else 0
    for r in range(rows):
        for c in range(columns):
            a = values[r][c]
            if c + 1 < columns:
                b = values[r][c + 1]
                if a * b < 0:
                    out.append((c + a / (a - b), float(r)))
            if r + 1 < rows:
                b = values[r + 1][c]
                if a * b < 0:
                    out.append((float(c), r + a / (a - b)))
    return out


def nearest(p, points):
    return min(max(abs(p[0] - q[0]), abs(p[1] - q[1])) for q in points)


def check(path):
    x0, y0, cell, values, crossings = read_field(path)
    # Sample (i, j), i and j from 1, lies at (x0 + i cell, y0 + j cell):
    # column i - 1, row j - 1.
    client = [((x - x0) / cell - 1, (y - y0) / cell - 1) for x, y in crossings]
    reference = zero_crossings(values)
    failures = []
    if len(client) != len(reference):
        failures.append("%d crossings, the reference has %d" % (len(client), len(reference)))
    for name, a, b in (("client", client, reference), ("reference", reference, client)):
        if not b:
            continue
        for p in a:
            d = nearest(p, b)
            if d > TOLERANCE:
                failures.append("%s crossing at %.4f, %.4f is %.5f cells from the other's" % (name, p[0], p[1], d))
                if len(failures) > 10:
                    break
    print("%d crossings, %d in the reference; %s" % (len(client), len(reference),
                                                     "match" if not failures else "MISMATCH"))
    for f in failures[:10]:
        print("  " + f)
    return 0 if not failures and client else 1


def main(argv):
    if argv[:1] == ["--run"]:
        path = argv[1]
        program = argv[argv.index("--") + 1:]
        run = subprocess.run(program)
        if run.returncode:
            print("the test program failed (%d)" % run.returncode)
            return 1
        return check(path)
    return check(argv[0])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
