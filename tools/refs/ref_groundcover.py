#!/usr/bin/env python3
"""Reference of ground-cover population, for the zones tests.

Usage: ref_groundcover.py --out DIR

Writes, for each scene, DIR/gc<N>.scene (what the test builds: the map rect,
the ground, the definitions and the zones), DIR/gc<N>_<m>.expect (every
placement that collection from level m gives: file, position, forward, up,
radius, scale as f32 bit patterns in hex, one line each, sorted) and the model
files the definitions name.

The population rules, taken from their description:
- CRandom: state x, q = x // 44488, t = 48271 x - 0x7FFFFFFF q (32-bit
  wrapping); t above 0x7FFFFFFF gets 0x80000000 added; 0 becomes 123459876.
  Float = next * 2^-31 as f32. Seed 0 is 123459876.
- Per cell (level L, cell cx, cy, size s = 96 * 2^L, origin (cx s, cy s)) and
  per layer of level L of each zone that covers the cell: seed
  ((((cx << 4) ^ cy) << 8 ^ L) << 12) ^ zone seed; five sample points
  (0.6, 0.8), (0.8, 0.2), (0.4, 0.4), (0, 0.6), (0.2, 0); pattern values, the
  density draw, the offsets, the inside test (when the coverage is not whole),
  the overlap with the props of coarser levels (parent cells by halving toward
  zero, plus the one neighbour of each quadrant), the file draw, the terrain
  test, then the yaw and scale draws of the prop.
- The ground is a plane of samples 96 apart, h(i, j) = A i + B j + C, sample
  (i, j) at (x0 + 96 i, y1 - 96 j); altitude and normal by the triangles of
  each square (cut from (i + 1, j) to (i, j + 1)), the normal as the terrain
  works it out (chunk, cell, world offsets); one tile type of flags 0.
- Zones are axis-aligned rectangles off the 192-unit coverage grid, far enough
  apart that no level-4 cell meets two of them (or one zone over nearly the
  whole map); their coverage cells are 3
  inside, 0 outside and 1 across an edge.
Every float step is rounded to f32 as the rules say.
"""
import argparse
import math
import os
import struct
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("tables", "content")]
import gen_math_tables  # noqa: E402
import gen_model  # noqa: E402
import gen_zone_noise  # noqa: E402

MASK = 0xFFFFFFFF
POINTS = [(0.6, 0.8), (0.8, 0.2), (0.4, 0.4), (0.0, 0.6), (0.2, 0.0)]
# name: collision cylinders (kind, a, b, c); kind 1 gives the radius a.
MODELS = {
    "gc_tree.mdl": [(1, 25.0, 180.0, 0.0)],
    "gc_rock.mdl": [(1, 12.5, 30.0, 0.0)],
    "gc_bush.mdl": [(0, 100.0, 50.0, 0.0)],
    "gc_neg.mdl": [(1, -8.0, 20.0, 0.0)],
}
MODEL_NAMES = sorted(MODELS) + ["gc_missing.mdl"]
FLAG_CHOICES = [0, 0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x24, 0x40, 0x80, 0x100, 0x400, 0x800, 0x804, 0x30]
RADII = [(2.0, 9.5), (9.7, 19.1), (19.3, 38.3), (38.5, 76.7), (77.0, 150.0)]


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b & MASK))[0]


TABLES = gen_math_tables.build_tables()
RECIP, RSQRT = TABLES[0], TABLES[1]


def fast_recip(v):
    b = bits(v)
    return from_bits(RECIP[(b & 0x7FFFFF) >> 15] - ((b & 0xFF800000) + 0x817FFFFF))


def fast_rsqrt(v):
    b = bits(v)
    return from_bits(RSQRT[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    return f32(a / b)


class CRandom(gen_zone_noise.CRandom):
    def float(self):
        return f32(self.next() * 2.0 ** -31)


NOISE = [f32(float(v)) for v in gen_zone_noise.values()]


def noise(px, py, f):
    fx, fy = mul(float(px), f), mul(float(py), f)
    ix, iy = math.floor(fx), math.floor(fy)
    tx, ty = sub(fx, ix), sub(fy, iy)

    def t(x, y):
        return NOISE[(y & 15) * 16 + (x & 15)]
    top = add(t(ix, iy), mul(sub(t(ix + 1, iy), t(ix, iy)), tx))
    bottom = add(t(ix, iy + 1), mul(sub(t(ix + 1, iy + 1), t(ix, iy + 1)), tx))
    return add(top, mul(sub(bottom, top), ty))


def trunc_div2(v):
    return -((-v) // 2) if v < 0 else v // 2


class Ground:
    def __init__(self, rect, a, b, c):
        self.rect, self.a, self.b, self.c = rect, a, b, c
        self.dims = (int((rect[2] - rect[0]) / 96), int((rect[3] - rect[1]) / 96))

    def h(self, i, j):
        return f32(self.a * i + self.b * j + self.c)

    def locate(self, x, y):
        u = div(sub(x, self.rect[0]), 96.0)
        v = div(sub(self.rect[3], y), 96.0)
        u = min(max(u, 0.0), float(self.dims[0]))
        v = min(max(v, 0.0), float(self.dims[1]))
        i, j = min(math.floor(u), self.dims[0] - 1), min(math.floor(v), self.dims[1] - 1)
        return i, j, sub(u, i), sub(v, j)

    def altitude(self, x, y):
        i, j, fx, fy = self.locate(x, y)
        h = self.h
        if add(fx, fy) <= 1.0:
            h00 = h(i, j)
            return add(add(h00, mul(sub(h(i + 1, j), h00), fx)), mul(sub(h(i, j + 1), h00), fy))
        h11 = h(i + 1, j + 1)
        return add(add(h11, mul(sub(h(i, j + 1), h11), sub(1.0, fx))), mul(sub(h(i + 1, j), h11), sub(1.0, fy)))

    def normal(self, x, y):
        # The terrain's normal: the chunk, then the cell in it, world offsets
        # fx, fy inside the cell; the unit vector in double precision.
        X0, Y0, X1, Y1 = self.rect
        if not (X0 <= x <= X1 and Y0 <= y <= Y1):
            return (0.0, 0.0, -1.0)
        gx, gy = self.dims[0] // 32, self.dims[1] // 32
        cx = min(math.floor(div(sub(x, X0), 3072.0)), gx - 1)
        cy = min(math.floor(div(sub(Y1, y), 3072.0)), gy - 1)
        chunk_x, chunk_top = add(X0, mul(3072.0, cx)), sub(Y1, mul(3072.0, cy))
        col = min(math.floor(div(sub(x, chunk_x), 96.0)), 31)
        row = min(math.floor(div(sub(chunk_top, y), 96.0)), 31)
        fx = sub(x, add(chunk_x, mul(96.0, col)))
        fy = sub(sub(chunk_top, mul(96.0, row)), y)
        i, j = 32 * cx + col, 32 * cy + row
        h = self.h
        if add(fx, fy) > 96.0:
            n = (mul(96.0, sub(h(i + 1, j + 1), h(i, j + 1))), mul(96.0, sub(h(i + 1, j), h(i + 1, j + 1))), -9216.0)
        else:
            n = (mul(96.0, sub(h(i + 1, j), h(i, j))), mul(96.0, sub(h(i, j), h(i, j + 1))), -9216.0)
        return normalized(n)


def cross(a, b):
    return (sub(mul(a[1], b[2]), mul(a[2], b[1])), sub(mul(a[2], b[0]), mul(a[0], b[2])),
            sub(mul(a[0], b[1]), mul(a[1], b[0])))


def normalized(v):
    x, y, z = v
    length = math.sqrt(x * x + y * y + z * z)
    if length == 0:
        return (0.0, 0.0, 0.0)
    return (f32(x / length), f32(y / length), f32(z / length))


class Zone:
    def __init__(self, def_id, seed, altitude, x0, y0, x1, y1):
        self.def_id, self.seed, self.altitude = def_id, seed, f32(altitude)
        self.box = (f32(x0), f32(y0), f32(x1), f32(y1))
        bx0, by0, bx1, by1 = self.box
        # Inside on the positive side of (p - a) x d.
        self.pts = [(bx0, by0), (bx0, by1), (bx1, by1), (bx1, by0)]
        cx0, cy0 = math.floor(bx0 / 192.0), math.floor(by0 / 192.0)
        cx1, cy1 = math.ceil(bx1 / 192.0), math.ceil(by1 / 192.0)
        cx1 = cx0 + 4 * -(-(cx1 - cx0) // 4)
        self.cov = (cx0, cy0, cx1, cy1)

    def raster(self, x, y):
        if not (self.cov[0] <= x < self.cov[2] and self.cov[1] <= y < self.cov[3]):
            return 0
        lx, ly, hx, hy = x * 192.0, y * 192.0, x * 192.0 + 192.0, y * 192.0 + 192.0
        bx0, by0, bx1, by1 = self.box
        if bx0 < lx and hx < bx1 and by0 < ly and hy < by1:
            return 3
        if hx < bx0 or lx > bx1 or hy < by0 or ly > by1:
            return 0
        return 1

    def coverage(self, level, cx, cy):
        if level >= 1:
            span = 1 << (level - 1)
            ex0, ey0 = cx * span, cy * span
        else:
            span, ex0, ey0 = 1, trunc_div2(cx), trunc_div2(cy)
        ix0, iy0 = max(ex0, self.cov[0]), max(ey0, self.cov[1])
        ix1, iy1 = min(ex0 + span, self.cov[2]), min(ey0 + span, self.cov[3])
        if ix0 >= ix1 or iy0 >= iy1:
            return 0
        inside = False
        for y in range(iy0, iy1):
            for x in range(ix0, ix1):
                v = self.raster(x, y)
                if v == 1:
                    return 1
                inside = inside or v == 3
        if not inside:
            return 0
        return 1 if ix1 - ix0 < span or iy1 - iy0 < span else 3

    def inside_radius(self, px, py, r):
        r2 = mul(r, r)
        n = len(self.pts)
        for k in range(n):
            x, y = self.pts[k]
            ex, ey = self.pts[(k + 1) % n]
            dx, dy = sub(ex, x), sub(ey, y)
            recip = fast_recip(add(mul(dx, dx), mul(dy, dy)))
            u = mul(add(mul(sub(py, y), dy), mul(sub(px, x), dx)), recip)
            ox = sub(sub(px, x), mul(dx, u))
            oy = sub(sub(py, y), mul(dy, u))
            if r2 > add(mul(ox, ox), mul(oy, oy)):
                return False
            if sub(mul(sub(px, x), dy), mul(sub(py, y), dx)) <= 0:
                return False
        return True


class Scene:
    def __init__(self, rect, ground, defs, zones, models):
        self.rect, self.ground, self.defs, self.zones, self.models = rect, ground, defs, zones, models
        self.bounds = [[round(v / (96.0 * 2 ** k)) for v in rect] for k in range(5)]

    def terrain_test(self, x, y, r, a, flags):
        X0, Y0, X1, Y1 = self.rect
        if not (X0 <= x < X1 and Y0 <= y < Y1):
            return 2, None
        left, right = max(sub(x, r), X0), min(add(add(x, r), 96.0), X1)
        bottom, top = max(sub(sub(y, r), 96.0), Y0), min(add(y, r), Y1)
        dims = self.ground.dims

        def clamp(v, hi):
            return 0 if v < 0 else min(v, hi)
        c0 = clamp(math.floor(div(sub(left, X0), 96.0)), dims[0] + 1)
        c1 = clamp(math.ceil(div(sub(right, X0), 96.0)), dims[0] + 1)
        r0 = clamp(math.floor(div(sub(Y1, top), 96.0)), dims[1] + 1)
        r1 = clamp(math.ceil(div(sub(Y1, bottom), 96.0)), dims[1] + 1)
        if c0 >= c1 or r0 >= r1:
            return 0, None
        if flags & 0x400:  # the one tile type has no flag 0x40
            return 2, None
        if not flags & 0x1:
            for j in range(r0, r1):
                for i in range(c0, c1):
                    h = self.ground.h(i, j)
                    if flags & 0x100:
                        bad = add(a, 120.0) > h
                    elif flags & 0xC0:
                        bad = h < a
                    else:
                        bad = sub(a, 16.0) < h
                    if bad:
                        return 2, None
        n = self.ground.normal(x, y)
        flat = add(mul(n[0], n[0]), mul(n[1], n[1]))
        zz = mul(n[2], n[2])
        if flags & 0x10:
            if zz < mul(f32(2.9929001), flat):
                return 2, None
        elif flags & 0x8:
            if zz > mul(f32(0.332929), flat):
                return 2, None
        # Lit needs r <= 76.8 and a fully dark light map at the point; these
        # scenes have no light maps.
        return 0, n

    def orient(self, x, y, n, flags, yaw):
        if n is None:
            n = self.ground.normal(x, y)
        sa, ca = f32(math.sin(yaw)), f32(math.cos(yaw))
        up = (0.0, 0.0, -1.0)
        fwd = (0.0, 1.0, 0.0) if yaw == 0 else (sa, ca, 0.0)
        if flags & 0x8:
            if n[0] != 0 or n[1] != 0:
                k = fast_rsqrt(add(mul(n[0], n[0]), mul(n[1], n[1])))
                fwd = (mul(n[0], k), mul(n[1], k), 0.0)
            return fwd, up
        if flags & 0x4:
            m = n
        elif flags & 0x20:
            c = f32(0.35)
            b = (mul(c, n[0]), mul(c, n[1]), sub(mul(c, n[2]), f32(0.65)))
            k = fast_rsqrt(add(add(mul(b[0], b[0]), mul(b[1], b[1])), mul(b[2], b[2])))
            m = (mul(b[0], k), mul(b[1], k), mul(b[2], k))
        else:
            return fwd, up
        r = normalized(cross(m, (sa, ca, 0.0)))
        if r == (0.0, 0.0, 0.0):
            return fwd, up
        f = normalized(cross(r, m))
        return (f[1], r[1], m[1]), (f[2], r[2], m[2])

    def overlaps_coarser(self, props, px, py, r, level, x, y):
        def hit(p):
            reach = add(r, p["clearance"])
            dx, dy = sub(px, p["x"]), sub(py, p["y"])
            return mul(reach, reach) > add(mul(dx, dx), mul(dy, dy))
        for k in range(level + 1, 5):
            q = (x & 1) | ((y & 1) << 1)
            x, y = trunc_div2(x), trunc_div2(y)
            cell = props[k].get((x, y))
            if cell and any(hit(p) for p in cell[0]):
                return True
            if q == 1 and y > self.bounds[k][1]:
                other = props[k].get((x, y - 1))
                if other and other[1] & 1 and hit(other[0][0]):
                    return True
            elif q == 0 and x > self.bounds[k][0]:
                other = props[k].get((x - 1, y))
                if other and other[1] & 2 and hit(other[0][1] if other[1] & 1 else other[0][0]):
                    return True
        return False

    def populate(self, props, level, cx, cy, out):
        s = f32(96.0 * 2 ** level)
        x0, y0 = f32(cx * s), f32(cy * s)
        refs = []
        for zone in self.zones:
            c = zone.coverage(level, cx, cy)
            if c:
                refs += [(zone, layer, c) for layer in self.defs[zone.def_id] if layer["level"] == level]
        used = [False] * 5
        made = []
        rng = CRandom(0)
        for zone, layer, c in refs:
            seed = (((((cx << 4) ^ cy) << 8 ^ level) << 12) ^ zone.seed) & MASK
            rng.state = seed or 123459876
            r = layer["radius"]
            rng_range = sub(mul(f32(0.4), s), mul(2.0, r))
            nx, ny = (cx ^ zone.seed), (cy ^ zone.seed)
            pattern = layer["pattern"]
            for i in range(5):
                if used[i]:
                    continue
                if pattern == 0:
                    v = rng.float()
                elif pattern == 1:
                    v = add(noise(nx, ny, 0.5), noise(nx, ny, 0.125))
                elif pattern == 2:
                    v = mul(2.0, noise(nx, ny, 0.5))
                elif pattern == 3:
                    v = mul(2.5, noise(nx, ny, 0.5))
                else:
                    v = 1.0
                if pattern != 4 and v > 1.0:
                    continue
                w = rng.float()
                if mul(layer["density"], v) < w:
                    continue
                if pattern == 4:
                    ox = oy = rng_range
                else:
                    ox = mul(rng.float(), rng_range)
                    oy = mul(rng.float(), rng_range)
                x = add(add(mul(f32(POINTS[i][0]), s), x0), add(ox, r))
                y = add(add(mul(f32(POINTS[i][1]), s), y0), add(oy, r))
                if c != 3 and not zone.inside_radius(x, y, r):
                    continue
                if level < 4 and self.overlaps_coarser(props, x, y, r, level, cx, cy):
                    continue
                u = rng.float()
                files = layer["files"]
                fi = len(files) - 1
                for j, (_, prob, _) in enumerate(files):
                    if u <= prob:
                        fi = j
                        break
                name, _, flags = files[fi]
                test, n = self.terrain_test(x, y, r, zone.altitude, flags)
                if test == 2:
                    continue
                z = zone.altitude if flags & 0x40 else self.ground.altitude(x, y)
                yaw = mul(rng.float(), f32(6.2831855))
                fwd, up = self.orient(x, y, n, flags, yaw)
                scale = 1.0
                if layer["variation"] != 0:
                    r2 = rng.float()
                    var = layer["variation"]
                    if flags & 0x800:
                        scale = add(mul(var, sub(r2, 1.0)), 1.0)
                    else:
                        scale = add(mul(var, sub(mul(2.0, r2), 1.0)), 1.0)
                    scaled = mul(scale, 250.0)
                    scale = mul(float(math.floor(scaled + 0.5)), f32(0.004))
                radius = mul(scale, self.models.get(name, 0.0))
                made.append(dict(x=x, y=y, clearance=layer["clearance"]))
                used[i] = True
                if not flags & 0x2 and radius > 0:
                    out.append((name, (x, y, z), fwd, up, radius, scale))
        if made:
            props[level][(cx, cy)] = (made, sum(1 << i for i in range(5) if used[i]))

    def collect(self, min_level):
        props = [dict() for _ in range(5)]
        out = []
        for level in range(4, min_level - 1, -1):
            b = self.bounds[level]
            for cy in range(b[1], b[3]):
                for cx in range(b[0], b[2]):
                    self.populate(props, level, cx, cy, out)
        return out


def level_of(radius):
    for level in range(5):
        if radius < f32(f32(f32(0.1) * 96.0) * (1 << level)):
            return level
    return 4


def make_scene(seed, rect, ground_abc, whole=False):
    rng = CRandom(seed)
    below = lambda n: rng.next() % n  # noqa: E731
    defs = {}
    for def_id in (1, 2, 3):
        layers = []
        for level in range(1, 5):
            for _ in range(1 + below(2)):
                lo, hi = RADII[level]
                radius = f32(lo + (hi - lo) * below(1000) / 1000.0)
                files, acc = [], 0.0
                count = 1 + below(3)
                for k in range(count):
                    acc = 1.0 if k == count - 1 else acc + (1.0 - acc) * below(900) / 1000.0
                    files.append((MODEL_NAMES[below(len(MODEL_NAMES))], f32(acc),
                                  FLAG_CHOICES[below(len(FLAG_CHOICES))]))
                layers.append(dict(level=level_of(radius), cls=below(3), radius=radius,
                                   clearance=f32(radius * (0.5 + below(100) / 100.0)),
                                   density=f32(0.3 + below(701) / 1000.0), variation=f32(below(501) / 1000.0),
                                   pattern=below(5), files=files))
        defs[def_id] = layers
    # One zone in each 3072-unit block that the map holds, inset by 800 or
    # more, so that no level-4 cell (1536) meets two zones.
    zones = []
    if whole:
        # One zone over nearly all of the map: many coarse props.
        # The definition with the most files of a positive radius.
        def_id = max(defs, key=lambda d: sum(MODELS.get(f[0], [(0, 0)])[0][0] == 1 and
                                             MODELS[f[0]][0][1] > 0 for l in defs[d] for f in l["files"]))
        zones.append(Zone(def_id, below(256), 0.0, rect[0] + 200.37, rect[1] + 200.61, rect[2] - 190.29,
                          rect[3] - 190.53))
        bx = int(rect[2])
    else:
        bx = int(rect[0])
    while bx < rect[2]:
        by = int(rect[1])
        while by < rect[3]:
            if below(4):
                x0 = bx + 800 + below(300) + 0.37
                y0 = by + 800 + below(300) + 0.61
                x1 = bx + 3072 - 800 - below(300) - 0.29
                y1 = by + 3072 - 800 - below(300) - 0.53
                altitude = [0.0, 0.0, -250.0, 400.0][below(4)]
                zones.append(Zone(1 + below(3), below(256), altitude, x0, y0, x1, y1))
            by += 3072
        bx += 3072
    models = {name: f32(shapes[0][1]) if shapes[0][0] == 1 else 0.0 for name, shapes in MODELS.items()}
    return Scene(rect, Ground(rect, *ground_abc), defs, zones, models)


SCENES = [
    (1, [-6144.0, -6144.0, 6144.0, 6144.0], (0.0, 0.0, -100.0), False),
    (2, [-6144.0, -3072.0, 9216.0, 6144.0], (0.75, -1.25, -300.0), False),
    (3, [0.0, 0.0, 9216.0, 9216.0], (-2.5, 0.5, -120.0), False),
    (4, [-3072.0, -3072.0, 12288.0, 12288.0], (0.5, 0.25, -400.0), True),
]


def hexf(v):
    return "%08x" % bits(v)


def scene_lines(scene, ground_abc):
    lines = ["rect " + " ".join(repr(v) for v in scene.rect),
             "ground " + " ".join(repr(v) for v in ground_abc)]
    for def_id, layers in scene.defs.items():
        lines.append(f"def {def_id} {len(layers)}")
        for l in layers:
            lines.append(f"layer {l['cls']} {hexf(l['radius'])} {hexf(l['clearance'])} {hexf(l['density'])} "
                         f"{hexf(l['variation'])} {l['pattern']} {len(l['files'])}")
            for name, prob, flags in l["files"]:
                lines.append(f"file {name} {hexf(prob)} {flags}")
    for z in scene.zones:
        lines.append(f"zone {z.def_id} {z.seed} {hexf(z.altitude)} " + " ".join(hexf(v) for v in z.box))
    return lines


def placement_line(p):
    name, pos, fwd, up, radius, scale = p
    return " ".join([name] + [hexf(v) for v in pos + fwd + up + (radius, scale)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, shapes in MODELS.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(gen_model.collision_file(None, shapes, 0, 0, [], []))
    for seed, rect, abc, whole in SCENES:
        scene = make_scene(seed, rect, abc, whole)
        with open(os.path.join(args.out, f"gc{seed}.scene"), "w") as f:
            f.write("\n".join(scene_lines(scene, abc)) + "\n")
        for m in (1, 2, 4):
            lines = sorted(placement_line(p) for p in scene.collect(m))
            with open(os.path.join(args.out, f"gc{seed}_{m}.expect"), "w") as f:
                f.write("\n".join(lines) + ("\n" if lines else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
