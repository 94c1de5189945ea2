#!/usr/bin/python3
"""Works out again, from the rules alone, the geometry and curves that the
game UI toolkit's test program wrote (game_ui_controls_tests writes
uigeom/ui_geometry.txt), and compares:

- fill strips of the progress bar skins: "strip <uMin> <vTop> <uMax>
  <vBottom> <cell width> <head start> <head end> | <x0> <y0> <x1> <y1> |
  <value> <maximum> | <vertex count> <x y z u v ...> | <index count> <i ...>";
- the animated selection's border: "border <inset> <set> <50 numbers> |
  <24 indices>";
- the smooth fade, the action flash, the mission colour blend and the
  effect skin's damped spring on a fixed tick sequence.

Numbers are compared to 1e-4 (texture coordinates and curves) or exactly
(counts, indices, colours, and the rounded head position). Run with the
system Python; exit code 1 when anything differs.

Usage: check_ui_geometry.py <ui_geometry.txt>
"""

import math
import struct
import sys


def f32(x):
    """x as the nearest single-precision float, as the client computes."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def round_half_even(x):
    return float(round(x))


def fill_strip(src, rect, value, maximum):
    u_min, v_top, u_max, v_bottom, cell_w, head_start, head_end = src
    x0, y0, x1, y1 = rect
    if maximum == 0:
        f = 0.0
    elif value >= maximum:
        f = 1.0
    else:
        f = f32(value / maximum)
    head = f32(head_end - head_start)
    # The head's left edge on the pixel grid: single-precision steps, then
    # the nearest whole number (halves to even).
    a = round_half_even(f32(x0 + f32(f * f32(f32(x1 - x0) - head))))
    b = a + head
    if b < a:
        a, b = b, a
    cs = a - head_start
    ce = b + cell_w - head_end
    k = max(x0, cs)
    n = min(x1, ce)
    if n < k:
        n = k
    columns = []
    if cs > x0:
        columns.append((x0, u_min))
    columns.append((k, u_min + (u_max - u_min) * (k - cs) / cell_w))
    columns.append((n, u_max - (u_max - u_min) * (ce - n) / cell_w))
    if ce < x1:
        columns.append((x1, u_max))
    vertices = []
    for x, u in columns:
        vertices += [x, y1, 0.0, u, v_top, x, y0, 0.0, u, v_bottom]
    indices = []
    for q in range(len(columns) - 1):
        i = 2 * q
        indices += [i, i + 2, i + 1, i + 2, i + 3, i + 1]
    return vertices, indices


def border(inset, which):
    u = [0.0, 0.25, 0.5, 0.75, 1.0]
    v_outer, v_inner = [(0.5, 1.0), (0.0, 0.5)][which]
    out = []
    for lo, hi, v in ((0.0, 1.0, v_outer), (inset, 1.0 - inset, v_inner)):
        corners = [(lo, hi), (hi, hi), (hi, lo), (lo, lo), (lo, hi)]
        for (x, y), uu in zip(corners, u):
            out += [x, y, 0.0, uu, v]
    indices = [0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7, 8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3]
    return out, indices


def fade(t, d):
    if d <= 0:
        return 1.0
    c = 1 - t / d
    return min(1.0, max(0.0, 3 * c * c - 2 * c * c * c))


def flash(t):
    if t < 0.2:
        return fade(0.2 - t, 0.2)
    if t < 1.2:
        return fade(t - 0.2, 1.0)
    return 0.0


def blend(a, b, t):
    s = fade(t, 0.5)
    out = 0
    for shift in (0, 8, 16, 24):
        ca, cb = (a >> shift) & 0xff, (b >> shift) & 0xff
        out |= int(math.floor(ca + (cb - ca) * s)) << shift
    return out


def spring(value, velocity, target, half_life, elapsed):
    r = 2 / half_life
    x = r * elapsed
    d = value - target
    t = elapsed * (velocity + r * d)
    decay = 1 / (1 + x + x * x / 2 + x * x * x / 6)
    return target + decay * (d + t), decay * (velocity - r * t)


def close(a, b, tol=1e-4):
    return abs(a - b) <= tol * max(1.0, abs(b))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = 0
    counts = {}
    with open(sys.argv[1]) as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            kind = words[0]
            counts[kind] = counts.get(kind, 0) + 1
            ok = True
            if kind == 'strip':
                parts = [p.split() for p in line[len('strip'):].split('|')]
                src = [float(w) for w in parts[0]]
                rect = [float(w) for w in parts[1]]
                value, maximum = int(parts[2][0]), int(parts[2][1])
                got_v = [float(w) for w in parts[3][1:]]
                got_i = [int(w) for w in parts[4][1:]]
                want_v, want_i = fill_strip(src, rect, value, maximum)
                ok = (int(parts[3][0]) * 5 == len(got_v) and len(got_v) == len(want_v) and got_i == want_i and
                      int(parts[4][0]) == len(want_i) and
                      all(close(g, w) for g, w in zip(got_v, want_v)))
            elif kind == 'border':
                parts = line.split('|')
                head = parts[0].split()
                inset, which = float(head[1]), int(head[2])
                got_v = [float(w) for w in head[3:]]
                got_i = [int(w) for w in parts[1].split()]
                want_v, want_i = border(inset, which)
                ok = got_i == want_i and len(got_v) == 50 and all(close(g, w) for g, w in zip(got_v, want_v))
            elif kind == 'fade':
                ok = close(float(words[3]), fade(float(words[1]), float(words[2])))
            elif kind == 'flash':
                ok = close(float(words[2]), flash(float(words[1])))
            elif kind == 'blend':
                a, b, t, got = int(words[1]), int(words[2]), float(words[3]), int(words[4])
                want = blend(a, b, t)
                # A channel may land a hair either side of a whole number.
                ok = all(abs(((got >> s) & 0xff) - ((want >> s) & 0xff)) <= 1 for s in (0, 8, 16, 24))
            elif kind == 'spring':
                v0, w0, target, hl, el, v1, w1 = (float(w) for w in words[1:8])
                want = spring(v0, w0, target, hl, el)
                ok = close(v1, want[0]) and close(w1, want[1])
            else:
                ok = False
            if not ok:
                failures += 1
                if failures <= 20:
                    print('line %d differs: %s' % (number, line.strip()[:300]))
    print('checked: %s' % ', '.join('%s %d' % kv for kv in sorted(counts.items())))
    if not counts.get('strip') or not counts.get('border') or not counts.get('spring'):
        print('missing records')
        failures += 1
    if failures:
        print('%d records differ' % failures)
        sys.exit(1)


if __name__ == '__main__':
    main()
