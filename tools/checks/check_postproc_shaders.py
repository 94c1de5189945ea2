#!/usr/bin/env python3
"""Runs the post-processing chain's built-in shaders (the token tables of
engine/gr/grpostchain_shaders.inc) on a small interpreter of vs/ps 1.1 and
compares what they compute with the effects' formulas, written here from
their description alone:

- every vertex program puts (x, y) at clip position (2x - 1, 1 - 2y, 0, 1);
- bright pass: four taps a texel around position + 2 texels, averaged and
  multiplied by their luminance (0.2125, 0.7154, 0.0721);
- blur: taps at -2.24766, -0.444672, 1.33924 and 3 w texels from half a
  texel on, weighted 0.147914, 0.487427, 0.328026, 0.0366328;
- combine: scene + blur B; screen: 1 - (1 - scene)(1 - blur B); saturation:
  s scene + (1 - s) L + blur B; tint: d = s scene + (1 - s) L with
  d.a = L^2, m = d T, n = 1 - (1 - d) K, t = d.a n + (1 - d.a) m,
  result = T.w t + (1 - T.w) d + blur B;
- wave: (x, y) moves by D E / 3 (see the generator);
- motion blur: coordinates (position + half a texel) zoom + offset.

Pixel-shader registers hold values in [-1, 1] (the 1.x range); the
interpreter clamps every write to it, so a program that leaves the range
fails here.

Usage: check_postproc_shaders.py; exit code 1 on a mismatch.
"""
import math
import os
import random
import re
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INC = os.path.join(ROOT, "engine", "gr", "grpostchain_shaders.inc")
LUM = (0.2125, 0.7154, 0.0721)


def load():
    text = open(INC, encoding="utf-8").read()
    images = {}
    for name, body in re.findall(r"POSTPROC_AMAT_(\w+)\[\d+\] = \{(.*?)\};", text, re.S):
        images[name] = bytes(int(b, 16) for b in re.findall(r"0x([0-9A-F]{2})", body))
    return images


def shaders(image):
    """{'ps'|'vs': (tokens, {register: name})} of an AMAT image (the last of
    each kind)."""
    return {kind: (tokens, consts) for kind, tokens, consts in shader_list(image)}


def shader_list(image):
    """[('ps'|'vs', tokens, {register: name})] of an AMAT image, in the
    order of its SHAD records."""
    pos = 8
    while pos + 8 <= len(image):
        cid, size = struct.unpack_from("<II", image, pos)
        if cid == 0x53395844:
            chunk = image[pos:pos + 8 + size]
            break
        pos += 8 + size
    else:
        raise ValueError("no DX9S chunk")
    u32 = lambda at: struct.unpack_from("<I", chunk, at)[0]
    out = []
    count, table = u32(16), 20 + u32(20)
    for i in range(count):
        rec = table + 4 * i + u32(table + 4 * i)
        n = u32(rec + 8)
        tok_at = rec + 12 + u32(rec + 12)
        tokens = [u32(tok_at + 4 * k) for k in range(n)]
        consts = {}
        c_at, names_at = rec + 20 + u32(rec + 20), rec + 24 + u32(rec + 24)
        for k in range(u32(rec + 16)):
            reg = u32(c_at + 4 * k) & 0xFFFF
            name_at = names_at + 4 * k + u32(names_at + 4 * k)
            consts[reg] = chunk[name_at:chunk.index(b"\0", name_at)].decode()
        out.append(("ps" if tokens[0] >> 16 == 0xFFFF else "vs", tokens, consts))
    return out


SRC_COUNT = {1: 1, 2: 2, 3: 2, 4: 3, 5: 2, 6: 1, 7: 1, 8: 2, 9: 2, 10: 2, 11: 2, 12: 2, 13: 2,
             18: 3, 19: 1}


def run(tokens, inputs, named, sample=None):
    """Runs a program. inputs: {(type, number): [4 floats]}; named:
    {register: [4 floats]} for constants; sample(stage) -> colour for tex,
    sample(stage, (du, dv)) for texbem (the source's first two components,
    which the device moves the stage's coordinates by through its bump
    matrix). Returns the register file."""
    pixel = tokens[0] >> 16 == 0xFFFF
    regs = dict(inputs)
    for reg, value in named.items():
        regs[(2, reg)] = list(value)
    key = lambda t: ((t >> 28) & 7 | ((t >> 11) & 3) << 3, t & 0x7FF)
    i = 1
    while tokens[i] != 0xFFFF:
        op = tokens[i] & 0xFFFF
        if op == 31:  # dcl
            i += 3
            continue
        if op == 81:  # def
            regs[key(tokens[i + 1])] = [struct.unpack("<f", struct.pack("<I", t))[0]
                                        for t in tokens[i + 2:i + 6]]
            i += 6
            continue
        if op == 66:  # tex
            d = key(tokens[i + 1])
            regs[d] = list(sample(d[1]))
            i += 2
            continue
        if op == 67:  # texbem
            d = key(tokens[i + 1])
            s = regs.get(key(tokens[i + 2]), [0.0] * 4)
            regs[d] = list(sample(d[1], (s[0], s[1])))
            i += 3
            continue
        n = SRC_COUNT[op]
        dtok = tokens[i + 1]
        srcs = []
        for s in tokens[i + 2:i + 2 + n]:
            v = regs.get(key(s), [0.0] * 4)
            v = [v[(s >> (16 + 2 * c)) & 3] for c in range(4)]
            mod = (s >> 24) & 15
            if mod == 1:
                v = [-x for x in v]
            elif mod == 6:
                v = [1 - x for x in v]
            elif mod:
                raise ValueError("source modifier %d" % mod)
            srcs.append(v)
        a = srcs[0]
        b = srcs[1] if n > 1 else None
        c = srcs[2] if n > 2 else None
        dot = lambda k: sum(a[j] * b[j] for j in range(k))
        if op == 1:
            r = a
        elif op == 2:
            r = [a[j] + b[j] for j in range(4)]
        elif op == 3:
            r = [a[j] - b[j] for j in range(4)]
        elif op == 4:
            r = [a[j] * b[j] + c[j] for j in range(4)]
        elif op == 5:
            r = [a[j] * b[j] for j in range(4)]
        elif op == 7:  # rsq of the source's last component (replicated)
            w = a[3]
            r = [1 / math.sqrt(w) if w > 0 else float("inf")] * 4
        elif op == 8:
            r = [dot(3)] * 4
        elif op == 9:
            r = [dot(4)] * 4
        elif op == 10:
            r = [min(a[j], b[j]) for j in range(4)]
        elif op == 11:
            r = [max(a[j], b[j]) for j in range(4)]
        elif op == 13:
            r = [1.0 if a[j] >= b[j] else 0.0 for j in range(4)]
        elif op == 18:
            r = [a[j] * b[j] + (1 - a[j]) * c[j] for j in range(4)]
        elif op == 19:
            r = [x - math.floor(x) for x in a]
        else:
            raise ValueError("opcode %d" % op)
        if dtok & 0x100000:
            r = [min(max(x, 0.0), 1.0) for x in r]
        if pixel:
            r = [min(max(x, -1.0), 1.0) for x in r]
        d = key(dtok)
        old = regs.get(d, [0.0] * 4)
        mask = (dtok >> 16) & 15
        regs[d] = [r[j] if mask >> j & 1 else old[j] for j in range(4)]
        i += 2 + n
    return regs


OPOS, OT = (4, 0), lambda k: (6, k)
R0 = (0, 0)


def const_values(consts, values):
    return {reg: values[name] for reg, name in consts.items()}


FAILURES = []


def near(what, got, want, tol=1e-4):
    if any(abs(g - w) > tol for g, w in zip(got, want)):
        FAILURES.append("%s: got %s, want %s" % (what, [round(x, 5) for x in got],
                                                  [round(x, 5) for x in want]))


def check_vertex(name, vs, values, points, expect):
    tokens, consts = vs
    for x, y in points:
        regs = run(tokens, {(1, 0): [x, y, 0, 1]}, const_values(consts, values))
        for (reg, want) in expect(x, y).items():
            got = regs.get(reg, [0] * 4)
            near("%s vertex (%g, %g) %s" % (name, x, y, reg), got[:len(want)], want, 2e-4)


def lum(c):
    return sum(c[j] * LUM[j] for j in range(3))


def main():
    images = load()
    rnd = random.Random(7)
    w, h = 640.0, 480.0
    sdi = [1 / w, 1 / h, 0, 0]
    blur_params = [1 / 160, 1 / 120, 0, 1.0]
    corners = [(0, 0), (1, 0), (0, 1), (1, 1), (0.25, 0.75)]
    place = lambda x, y: {OPOS: [2 * x - 1, 1 - 2 * y, 0, 1]}

    # Vertex programs.
    for name, extra in [
        ("COPY", lambda x, y: {OT(0): [x + 0.5 / w, y + 0.5 / h]}),
        ("COMBINE", lambda x, y: {OT(0): [x + 0.5 / w, y + 0.5 / h],
                                  OT(1): [x + 0.125 / w, y + 0.125 / h]}),
        ("BRIGHT", lambda x, y: {OT(k): [x + (2 + dx) / w, y + (2 + dy) / h]
                                 for k, (dx, dy) in enumerate([(-1, -1), (1, -1), (-1, 1), (1, 1)])}),
    ]:
        vs = shaders(images[name])["vs"]
        check_vertex(name, vs, {"ScreenDimsInv": sdi}, corners,
                     lambda x, y, e=extra: {**place(x, y), **e(x, y)})
    offsets = [-2.24766, -0.444672, 1.33924, 3 * blur_params[3]]
    for name, axis in (("BLUR_X", 0), ("BLUR_Y", 1)):
        vs = shaders(images[name])["vs"]

        def blur_expect(x, y, axis=axis):
            base = [x + 0.5 * blur_params[0], y + 0.5 * blur_params[1]]
            out = place(x, y)
            for k, off in enumerate(offsets):
                t = list(base)
                t[axis] += off * blur_params[axis]
                out[OT(k)] = t
            return out
        check_vertex(name, vs, {"BlurParams": blur_params}, corners, blur_expect)
    for zoom in (1.0, 1.1, 0.8):
        mb = [(zoom - 1) * 0.5, 2 - zoom, 0, 0.6]
        vs = shaders(images["MOTION_BLUR"])["vs"]
        check_vertex("MOTION_BLUR zoom %g" % zoom, vs, {"ScreenDimsInv": sdi, "MotionBlur": mb},
                     corners, lambda x, y: {**place(x, y), OT(0): [
                         (x + 0.5 / w) * mb[1] + mb[0], (y + 0.5 / h) * mb[1] + mb[0]]})
        # About the centre: 1.1 scales by 0.9.
        near("zoom %g centre" % zoom, [0.5 * mb[1] + mb[0]], [0.5])

    # Wave displacement.
    amp, freq, phase = 0.05, 2.0 * math.pi, 0.7
    s2 = math.sqrt(2)

    def wave_expect(x, y):
        ux, uy = x - 0.5, y - 0.5
        d = math.hypot(ux, uy)
        a = [freq * d + phase, freq * s2 * (ux + uy) + phase, freq * s2 * (uy - ux) + phase]
        wv = [amp * math.sin(t) for t in a]
        hat = (ux / d, uy / d) if d > 1e-4 else (0.0, 0.0)
        D = (hat[0] * wv[0] + s2 * wv[1] - s2 * wv[2], hat[1] * wv[0] + s2 * wv[1] + s2 * wv[2])
        e = [min(10 * min(v, 1 - v), 1) for v in (x, y)]
        E = e[0] * e[1]
        if E < 0.001:
            E = 0
        px, py = x + D[0] * E / 3, y + D[1] * E / 3
        return {OPOS: [2 * px - 1, 1 - 2 * py, 0, 1], OT(0): [x + 0.5 / w, y + 0.5 / h]}
    grid = [(i / 39, j / 39) for i in (0, 1, 5, 13, 20, 27, 38, 39) for j in (0, 3, 19, 20, 36, 39)]
    vs = shaders(images["WAVE"])["vs"]
    check_vertex("WAVE", vs, {"ScreenDimsInv": sdi, "DistortAFT": [amp, freq, phase, 0]}, grid,
                 wave_expect)

    # Pixel programs over random colours.
    for trial in range(200):
        scene = [rnd.random() for _ in range(3)] + [1.0]
        blur = [rnd.random() for _ in range(3)] + [1.0]
        bloom = rnd.random() * 0.98 + 0.008
        sat = rnd.random() * 0.98 + 0.008
        tint = [rnd.random() for _ in range(3)]
        strength = rnd.random()
        values = {"BloomAmount": [bloom] * 4, "PostProcSaturation": [sat] * 4,
                  "PostProcTintColor": tint + [strength],
                  "PostProcTintColorComp": [1 - t for t in tint] + [strength],
                  "MotionBlur": [0, 1, 0, 0.3]}
        textures = {0: scene, 1: blur}
        L = lum(scene)
        d = [sat * scene[j] + (1 - sat) * L for j in range(3)]
        da = L * L
        m = [d[j] * tint[j] for j in range(3)]
        n = [1 - (1 - d[j]) * (1 - tint[j]) for j in range(3)]
        t = [da * n[j] + (1 - da) * m[j] for j in range(3)]
        clamp = lambda v: min(max(v, 0.0), 1.0)
        expected = {
            "COMBINE": [clamp(scene[j] + blur[j] * bloom) for j in range(3)],
            "COMBINE_SCREEN": [1 - (1 - scene[j]) * (1 - blur[j] * bloom) for j in range(3)],
            "COMBINE_SATURATION": [clamp(d[j] + blur[j] * bloom) for j in range(3)],
            "COMBINE_TINT": [clamp(strength * t[j] + (1 - strength) * d[j] + blur[j] * bloom)
                             for j in range(3)],
            "COPY": scene[:3],
        }
        expected["WAVE"] = expected["COMBINE_TINT"]
        for name, want in expected.items():
            tokens, consts = shaders(images[name])["ps"]
            regs = run(tokens, {}, const_values(consts, values), lambda s: textures[s])
            near("%s pixel %d" % (name, trial), regs[R0][:3], want, 1e-5)
        tokens, consts = shaders(images["MOTION_BLUR"])["ps"]
        regs = run(tokens, {}, const_values(consts, values), lambda s: textures[s])
        near("MOTION_BLUR pixel %d" % trial, regs[R0], scene[:3] + [0.3], 1e-6)
        taps = [[rnd.random() for _ in range(3)] + [1.0] for _ in range(4)]
        tokens, consts = shaders(images["BRIGHT"])["ps"]
        regs = run(tokens, {}, {}, lambda s: taps[s])
        avg = [sum(tp[j] for tp in taps) * 0.25 for j in range(3)]
        near("BRIGHT pixel %d" % trial, regs[R0][:3], [avg[j] * lum(avg) for j in range(3)], 1e-5)
        weights = [0.147914, 0.487427, 0.328026, 0.0366328]
        for name in ("BLUR_X", "BLUR_Y"):
            tokens, consts = shaders(images[name])["ps"]
            regs = run(tokens, {}, {}, lambda s: taps[s])
            near("%s pixel %d" % (name, trial), regs[R0][:3],
                 [sum(weights[k] * taps[k][j] for k in range(4)) for j in range(3)], 1e-5)

    for line in FAILURES[:20]:
        print(line)
    if FAILURES:
        print("%d mismatches" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
