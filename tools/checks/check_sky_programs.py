#!/usr/bin/env python3
"""Runs the sky dome's programs and the shaders of its material files
(engine/map/environment/envsky_programs.inc) on the vs/ps 1.1 interpreter of
tools/checks/check_postproc_shaders.py and compares them with the dome's formulas,
written here from their description:

- position: clip x, y = rows 0 and 1 of the transposed world-view-projection
  matrix times the vertex; z = w = row 3 times the vertex (the far plane);
- inner vertex program: coordinate sets 0 and 2 = (u, v), 1 and 3 = (u, v)
  + skyCloudScroll1; fog = red x skyHazeScale.x + skyHazeScale.y;
- outer vertex program: sets 0 and 1 = (u, v) + skyCloudScroll2; diffuse =
  grFogColor with alpha red x skyHazeScale.x + skyHazeScale.y;
- one-layer inner: ramp r = t0 t0.a (all four); t1.a t1 + (1 - t1.a) r;
- two-layer inner: ramps t0 t0.a and t2 t2.a, clouds (t1.rgb t1.a, t1.a)
  and (t3.rgb t3.a, t3.a), w = skyBlendWeights0.w: ramp = w r0 + (1 - w) r1,
  clouds c likewise; ramp (1 - c.a) + c;
- one-layer outer: colour (d.a t0 + (1 - d.a) d) t0.a, alpha t0.a (d the
  diffuse colour);
- two-layer outer: m = w (t0.rgb t0.a, t0.a) + (1 - w) (t1.rgb t1.a, t1.a);
  colour d.a m + (1 - d.a) d m.a, alpha m.a.

Usage: check_sky_programs.py; exit code 1 on a mismatch.
"""
import os
import random
import re
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("checks",)]
import check_postproc_shaders as interp

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INC = os.path.join(ROOT, "engine", "map", "environment", "envsky_programs.inc")

# The program materials' constant list, register i for name i.
NAMES = ["grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT3", "skyCloudScroll1", "skyHazeScale",
         "skyCloudScroll2", "grFogColor", "skyBlendWeights0"]
FOG = (4, 1)


def arrays():
    text = open(INC, encoding="utf-8").read()
    return {name: bytes(int(b, 16) for b in re.findall(r"0x([0-9A-F]{2})", body))
            for name, body in re.findall(r"(SKY_\w+)\[\d+\] = \{(.*?)\};", text, re.S)}


def words(data):
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


def file_constants(consts, values):
    named = {}
    for reg, name in consts.items():
        rows = ["grWorldViewProjT%d" % k for k in range(4)] if name == "grWorldViewProj" else [name]
        for k, entry in enumerate(rows):
            named[reg + k] = values[entry]
    return named


def premultiplied(t, alpha_too):
    return [c * t[3] for c in t[:3]] + [t[3] * t[3] if alpha_too else t[3]]


def lerp(w, a, b):
    return [w * x + (1 - w) * y for x, y in zip(a, b)]


def pixel_expected(kind, t, d, w):
    if kind == "inner1":
        r = premultiplied(t[0], True)
        return lerp(t[1][3], t[1], r)
    if kind == "inner2":
        ramp = lerp(w, premultiplied(t[0], True), premultiplied(t[2], True))
        clouds = lerp(w, premultiplied(t[1], False), premultiplied(t[3], False))
        return [ramp[k] * (1 - clouds[3]) + clouds[k] for k in range(4)]
    if kind == "outer1":
        return [(d[3] * t[0][k] + (1 - d[3]) * d[k]) * t[0][3] for k in range(3)] + [t[0][3]]
    m = lerp(w, premultiplied(t[0], False), premultiplied(t[1], False))
    return [d[3] * m[k] + (1 - d[3]) * d[k] * m[3] for k in range(3)] + [m[3]]


PIXEL = {"SKY_PS_INNER_1": "inner1", "SKY_PS_INNER_2": "inner2", "SKY_PS_OUTER_1": "outer1",
         "SKY_PS_OUTER_2": "outer2", "SKY_AMAT_INNER_1": "inner1", "SKY_AMAT_INNER_2": "inner2",
         "SKY_AMAT_OUTER_1": "outer1", "SKY_AMAT_OUTER_2": "outer2"}
VERTEX = {"SKY_VS_INNER": "inner", "SKY_VS_OUTER": "outer", "SKY_AMAT_INNER_1": "inner",
          "SKY_AMAT_INNER_2": "inner", "SKY_AMAT_OUTER_1": "outer", "SKY_AMAT_OUTER_2": "outer"}


def main():
    found = arrays()
    for name in set(PIXEL) | set(VERTEX):
        if name not in found:
            print("missing " + name)
            return 1
    rng = random.Random(122)
    for trial in range(300):
        values = {n: [rng.uniform(-2, 2) for _ in range(4)] for n in NAMES + ["grWorldViewProjT2"]}
        values["skyBlendWeights0"] = [0, 0, 0, rng.uniform(0, 1)]
        values["grFogColor"] = [rng.uniform(0, 1) for _ in range(3)] + [1.0]
        values["skyHazeScale"] = [rng.uniform(0, 2), rng.uniform(-1, 0), 0, 0]
        pos = [rng.uniform(-33941, 33941), rng.uniform(-33941, 33941), rng.uniform(-33941, 0), 1.0]
        grey = rng.uniform(0, 1)
        colour = [grey, grey, grey, 1.0]
        uv = [rng.uniform(0, 1), rng.uniform(0, 1)]
        inputs = {(1, 0): pos, (1, 1): colour, (1, 2): uv + [0.0, 1.0]}
        listed = {i: values[n] for i, n in enumerate(NAMES)}
        clip = [sum(a * b for a, b in zip(values["grWorldViewProjT%d" % r], pos)) for r in (0, 1, 3, 3)]
        haze = grey * values["skyHazeScale"][0] + values["skyHazeScale"][1]
        for name, kind in VERTEX.items():
            if name.startswith("SKY_VS"):
                tokens, named = words(found[name]), listed
            else:
                tokens, consts = interp.shaders(found[name])["vs"]
                named = file_constants(consts, values)
            regs = interp.run(tokens, inputs, named)
            interp.near(name + " position", regs[interp.OPOS], clip, 1e-3 * max(1.0, max(map(abs, clip))))
            if kind == "inner":
                scrolled = [uv[k] + values["skyCloudScroll1"][k] for k in range(2)]
                for s, want in ((0, uv), (1, scrolled), (2, uv), (3, scrolled)):
                    interp.near("%s set %d" % (name, s), regs[interp.OT(s)][:2], want)
                interp.near(name + " fog", regs[FOG][:1], [haze])
            else:
                scrolled = [uv[k] + values["skyCloudScroll2"][k] for k in range(2)]
                for s in (0, 1):
                    interp.near("%s set %d" % (name, s), regs[interp.OT(s)][:2], scrolled)
                interp.near(name + " diffuse", regs[(5, 0)], values["grFogColor"][:3] + [haze])
        textures = [[rng.uniform(0, 1) for _ in range(4)] for _ in range(4)]
        diffuse = [rng.uniform(0, 1) for _ in range(4)]
        w = values["skyBlendWeights0"][3]
        for name, kind in PIXEL.items():
            if name.startswith("SKY_PS"):
                tokens, named = words(found[name]), listed
            else:
                tokens, consts = interp.shaders(found[name])["ps"]
                named = file_constants(consts, values)
            regs = interp.run(tokens, {(1, 0): diffuse}, named, lambda stage: textures[stage])
            interp.near(name + " pixel", regs[interp.R0], pixel_expected(kind, textures, diffuse, w))
    for line in interp.FAILURES[:20]:
        print(line)
    return 1 if interp.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
