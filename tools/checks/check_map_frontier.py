#!/usr/bin/env python3
"""The world map frontier's zero line against scikit-image's find_contours.

Reads the field the frontier test wrote (mapcheck/frontier_field.txt: the
raster, the sampled values row by row, the crossings the client traced) and
runs find_contours at level 0 on the same samples. Every crossing of the
client must be a contour vertex of find_contours and the other way round,
within 1e-3 of a raster cell.

  check_map_frontier.py FIELD_FILE
  check_map_frontier.py --run FIELD_FILE -- PROGRAM ARGS...   (runs the
      test program first, which writes the file)
"""
import subprocess
import sys

import numpy as np
from skimage.measure import find_contours

TOLERANCE = 1e-3  # in raster cells


def read_field(path):
    with open(path) as f:
        words = f.read().split()
    assert words[0] == "raster", "not a frontier field file"
    x0, y0 = float(words[1]), float(words[2])
    columns, rows = int(words[3]), int(words[4])
    cell = float(words[5])
    at = 6
    values = np.array([float(w) for w in words[at:at + columns * rows]], dtype=np.float64)
    at += columns * rows
    assert words[at] == "crossings"
    count = int(words[at + 1])
    at += 2
    points = np.array([float(w) for w in words[at:at + 2 * count]], dtype=np.float64).reshape(count, 2)
    return x0, y0, cell, values.reshape(rows, columns), points


def check(path):
    x0, y0, cell, values, crossings = read_field(path)
    # Sample (i, j), i and j from 1, lies at (x0 + i cell, y0 + j cell): array
    # index (row j - 1, column i - 1).
    client = np.column_stack(((crossings[:, 0] - x0) / cell - 1, (crossings[:, 1] - y0) / cell - 1))
    contours = find_contours(values, 0.0)
    reference = np.concatenate([c[:, ::-1] for c in contours]) if contours else np.zeros((0, 2))
    # Closed contours repeat their first vertex; vertices on a sample of
    # value 0 are no crossing of the client's (a product of 0 is none).
    reference = np.unique(np.round(reference, 6), axis=0)
    on_sample = np.all(np.abs(reference - np.round(reference)) < 1e-9, axis=1)
    reference = reference[~on_sample]
    failures = []
    if len(client) != len(reference):
        failures.append("%d crossings, find_contours has %d" % (len(client), len(reference)))
    for name, a, b in (("client", client, reference), ("find_contours", reference, client)):
        if not len(b):
            continue
        for p in a:
            d = np.min(np.max(np.abs(b - p), axis=1))
            if d > TOLERANCE:
                failures.append("%s crossing at %.4f, %.4f is %.5f cells from the other's" % (name, p[0], p[1], d))
                if len(failures) > 10:
                    break
    print("%d crossings, %d contours of find_contours; %s" % (len(client), len(contours),
                                                               "match" if not failures else "MISMATCH"))
    for f in failures[:10]:
        print("  " + f)
    return 0 if not failures and len(client) else 1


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
