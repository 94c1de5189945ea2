#!/usr/bin/env python3
"""Known answers for the model pose: a generated 60-bone skeleton (key
tracks of positions, rotations and scales; pop counts that nest two levels
deep), the model transform of every bone at a few main and blend times and
weights, and a matrix taken relative to another by the pop-relative of the
transform stack.

Written from the rules of the pose alone: keys are searched and interpolated
(a segment of zero length gives fraction 0, a single key holds), rotations
blended along the shorter arc and renormalised (two Newton steps of 1/sqrt
from 1 when the squared length lies in [0.9, 1.1]), and each bone's matrix
is the matrix of its level times translate(pivot + position) . rotation .
scale . translate(-pivot).

Usage: pose_reference.py --out DIR   (writes DIR/pose_ref.txt)
"""
import math
import os
import random
import struct
import sys

BONES = 60


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def find(times, t):
    n = len(times)
    if n < 2 or t <= times[0]:
        return 0, 0.0
    if t >= times[-1]:
        return n - 2, 1.0
    lo, hi = 0, n - 1
    while hi - lo >= 2:
        mid = lo + (hi - lo) // 2
        if times[mid] > t:
            hi = mid
        else:
            lo = mid
    span = times[lo + 1] - times[lo]
    return lo, (0.0 if span <= 0 else f32((t - times[lo]) / span))


def lerp_keys(keys, t):
    times = [k[0] for k in keys]
    s, f = find(times, t)
    a = keys[s][1]
    b = keys[s + 1][1] if len(keys) > 1 else a
    return [a[i] + f * (b[i] - a[i]) for i in range(len(a))]


def quat_blend(q0, q1, x):
    dot = sum(q0[i] * q1[i] for i in range(4))
    s = x if dot >= 0 else -x
    r = [q1[i] * s + q0[i] * (1 - x) for i in range(4)]
    m = sum(v * v for v in r)
    if 0.9 <= m <= 1.1:
        k = (3 - m) * ((12 - m * (3 - m) ** 2) * 0.0625)
    else:
        k = 1 / math.sqrt(m)
    return [v * k for v in r]


def quat_keys(keys, t):
    times = [k[0] for k in keys]
    s, f = find(times, t)
    if len(keys) < 2:
        return list(keys[0][1])
    return quat_blend(keys[s][1], keys[s + 1][1], f)


def mat_identity():
    return [[1.0, 0, 0, 0], [0, 1.0, 0, 0], [0, 0, 1.0, 0]]


def mat_mul(a, b):
    """a . b for 3x4 affine matrices (b applied first)."""
    out = []
    for i in range(3):
        row = [sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)]
        row.append(sum(a[i][k] * b[k][3] for k in range(3)) + a[i][3])
        out.append(row)
    return out


def translation(p):
    return [[1.0, 0, 0, p[0]], [0, 1.0, 0, p[1]], [0, 0, 1.0, p[2]]]


def scaling(s):
    return [[s[0], 0, 0, 0], [0, s[1], 0, 0], [0, 0, s[2], 0]]


def quat_rows(q, p):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), p[0]],
            [2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), p[1]],
            [2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), p[2]]]


def unit_quat(rnd):
    q = [rnd.uniform(-1, 1) for _ in range(4)]
    n = math.sqrt(sum(v * v for v in q))
    return [f32(v / n) for v in q]


def key_times(rnd, n, equal_pair=False):
    t, out = rnd.randrange(0, 3000), []
    for i in range(n):
        out.append(t)
        if not (equal_pair and i == 1):
            t += rnd.randrange(2000, 30000)
    return out


def make_skeleton(rnd):
    bones = []
    for b in range(BONES):
        pop = 0 if b % 7 < 2 else (2 if b % 7 == 6 else 1)
        pivot = [f32(rnd.uniform(-20, 20)) for _ in range(3)]
        npos, nrot, nscale = (b % 4), 1 + (b % 5), (b % 3) - 1 if b % 3 else 0
        equal = b % 11 == 4
        pos = [(t, [f32(rnd.uniform(-3, 3)) for _ in range(3)]) for t in key_times(rnd, npos, equal)]
        rot = [(t, unit_quat(rnd)) for t in key_times(rnd, nrot, equal)]
        scale = [(t, [f32(rnd.uniform(0.5, 1.5)) for _ in range(3)]) for t in key_times(rnd, max(nscale, 0))]
        # Bone 30 stores no model transform (flag 0x10000000).
        flags = pop | (0x10000000 if b == 30 else 0)
        bones.append((pivot, flags, pos, rot, scale))
    depth = 0
    for _, flags, _, _, _ in bones:
        depth += 1 - (flags & 0xFF)
    return bones, depth


def pose(bones, final_pop, tm, tb, w):
    """The stored model transforms in bone order (no deformers, no
    billboards)."""
    # The push stack: level i keeps the matrix saved by its push. A bone
    # pushes the current matrix; with a pop count n it then leaves n levels
    # and takes the matrix saved at the level it lands on (n = 1: the
    # previous bone's parent, a sibling).
    saved = [mat_identity()] * 64
    level = 0
    current = mat_identity()
    stored = []
    for pivot, flags, pos, rot, scale in bones:
        pop = flags & 0xFF
        level += 1
        saved[level] = current
        if pop:
            level -= pop
            assert level >= 1
            current = saved[level]
        m = current
        p = list(pivot)
        if w == 0:
            if pos:
                d = lerp_keys(pos, tm)
                p = [p[i] + d[i] for i in range(3)]
            if rot:
                m = mat_mul(m, quat_rows(quat_keys(rot, tm), p))
            else:
                m = mat_mul(m, translation(p))
            if scale:
                m = mat_mul(m, scaling(lerp_keys(scale, tm)))
        else:
            if pos:
                a, b = lerp_keys(pos, tm), lerp_keys(pos, tb)
                p = [p[i] + (1 - w) * a[i] + w * b[i] for i in range(3)]
            if rot:
                m = mat_mul(m, quat_rows(quat_blend(quat_keys(rot, tm), quat_keys(rot, tb), w), p))
            else:
                m = mat_mul(m, translation(p))
            if scale:
                a, b = lerp_keys(scale, tm), lerp_keys(scale, tb)
                m = mat_mul(m, scaling([(1 - w) * a[i] + w * b[i] for i in range(3)]))
        m = mat_mul(m, translation([-v for v in pivot]))
        current = m
        if not flags & 0x10000000:
            stored.append(m)
    assert level == final_pop
    return stored


def invert(m):
    a = [row[:3] for row in m]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    inv = [[0.0] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            r = [k for k in range(3) if k != j]
            c = [k for k in range(3) if k != i]
            minor = a[r[0]][c[0]] * a[r[1]][c[1]] - a[r[0]][c[1]] * a[r[1]][c[0]]
            inv[i][j] = (-1) ** (i + j) * minor / det
    t = [-sum(inv[i][k] * m[k][3] for k in range(3)) for i in range(3)]
    return [inv[i] + [t[i]] for i in range(3)]


def main(argv):
    out = argv[argv.index("--out") + 1]
    rnd = random.Random(17114)
    bones, final_pop = make_skeleton(rnd)
    lines = ["bones %d %d %d" % (len(bones), final_pop, sum(1 for b in bones if not b[1] & 0x10000000))]
    for pivot, flags, pos, rot, scale in bones:
        lines.append("bone %r %r %r %d %d %d %d" % (pivot[0], pivot[1], pivot[2], flags, len(pos), len(rot),
                                                     len(scale)))
        for t, v in pos:
            lines.append("p %d %r %r %r" % (t, *v))
        for t, v in rot:
            lines.append("r %d %r %r %r %r" % (t, *v))
        for t, v in scale:
            lines.append("s %d %r %r %r" % (t, *v))
    cases = [(0, 0, 0.0), (41000, 0, 0.0), (77777, 0, 0.0), (41000, 12000, 0.3), (90000, 5000, 0.75)]
    for tm, tb, w in cases:
        lines.append("case %d %d %r" % (tm, tb, w))
        for m in pose(bones, final_pop, tm, tb, w):
            lines.append(" ".join(repr(v) for row in m for v in row))
    # Pop-relative: P the level's matrix, C the current one (uniform scale).
    for _ in range(3):
        q = unit_quat(rnd)
        p = quat_rows(q, [f32(rnd.uniform(-50, 50)) for _ in range(3)])
        p = [[f32(v) for v in row] for row in p]
        s = f32(rnd.uniform(0.5, 2.0))
        c = mat_mul(quat_rows(unit_quat(rnd), [f32(rnd.uniform(-50, 50)) for _ in range(3)]), scaling([s, s, s]))
        c = [[f32(v) for v in row] for row in c]
        rel = mat_mul(invert(c), p)
        lines.append("poprel")
        for m in (p, c, rel):
            lines.append(" ".join(repr(v) for row in m for v in row))
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "pose_ref.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
