#!/usr/bin/env python3
"""Reference answers for the line-of-sight query: random convex solids and
segments that start outside them, clipped in double precision with the
Cyrus-Beck parametric clip, written independently of the client's code.

Output (text): per solid, its plane count and planes "nx ny nz d" (outward
normals, inside where n.p + d <= 0), then the segment count and per segment
"x0 y0 z0 x1 y1 z1 hit fraction". Every number is rounded to single
precision first, so the client reads exactly the values clipped here.
Segments that graze a face or a corner (within a margin where single
precision could tip the answer) are left out.
"""
import argparse
import math
import random
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def unit(rng):
    while True:
        v = [rng.uniform(-1, 1) for _ in range(3)]
        n = math.sqrt(sum(c * c for c in v))
        if 0.2 < n <= 1:
            return [c / n for c in v]


def clip(planes, p, q):
    """Entry and exit parameters of p->q through the solid, or None."""
    t_enter, t_leave = 0.0, 1.0
    for nx, ny, nz, d in planes:
        num = nx * p[0] + ny * p[1] + nz * p[2] + d
        den = nx * (q[0] - p[0]) + ny * (q[1] - p[1]) + nz * (q[2] - p[2])
        if den == 0.0:
            if num > 0:
                return None
            continue
        t = -num / den
        if den < 0:
            t_enter = max(t_enter, t)
        else:
            t_leave = min(t_leave, t)
        if t_enter > t_leave:
            return None
    return t_enter, t_leave


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', required=True)
    ap.add_argument('--seed', type=int, default=15)
    ap.add_argument('--solids', type=int, default=200)
    ap.add_argument('--segments', type=int, default=60)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    lines = []
    for _ in range(args.solids):
        centre = [rng.uniform(-500, 500) for _ in range(3)]
        planes = []
        for _ in range(rng.randint(4, 12)):
            n = [f32(c) for c in unit(rng)]
            r = rng.uniform(10, 60)
            d = f32(-(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2]) - r)
            planes.append((n[0], n[1], n[2], d))
        segments = []
        while len(segments) < args.segments:
            p = [f32(c + rng.uniform(-150, 150)) for c in centre]
            q = [f32(c + rng.uniform(-150, 150)) for c in centre]
            values = [nx * p[0] + ny * p[1] + nz * p[2] + d for nx, ny, nz, d in planes]
            if max(values) < 0.5:
                continue  # starts inside or on a face
            length = math.dist(p, q)
            if length < 1.0:
                continue
            hit = clip(planes, p, q)
            if hit is not None:
                t_enter, t_leave = hit
                # Grazes (a short chord) and entries near the start are left
                # out: single precision could tip them either way.
                if (t_leave - t_enter) * length < 0.5 or t_enter * length < 0.5:
                    continue
                segments.append((p, q, 1, t_enter))
            else:
                # A clear miss: every sample of the line stays outside by a margin.
                samples = 64
                margin = min(max(nx * (p[0] + (q[0] - p[0]) * k / samples) +
                                 ny * (p[1] + (q[1] - p[1]) * k / samples) +
                                 nz * (p[2] + (q[2] - p[2]) * k / samples) + d
                                 for nx, ny, nz, d in planes) for k in range(samples + 1))
                if margin < 0.5:
                    continue
                segments.append((p, q, 0, 1.0))
        lines.append('%d' % len(planes))
        for plane in planes:
            lines.append(' '.join('%.9g' % v for v in plane))
        lines.append('%d' % len(segments))
        for p, q, hit, t in segments:
            lines.append('%s %s %d %.9g' % (' '.join('%.9g' % v for v in p), ' '.join('%.9g' % v for v in q),
                                            hit, t))
    with open(args.out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
