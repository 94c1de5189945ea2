#!/usr/bin/env python3
"""Runs the ground-cover clusters' programs and the shaders of their material
files (engine/map/zones/zonecluster_programs.inc) on the vs/ps 1.1
interpreter of tools/checks/check_postproc_shaders.py and compares them with the
clusters' formulas, written here from their description:

- placement: clip position = view-projection x (x + s, y + s, z, 1), the
  light coordinates = the two rows of texture transform 0 x the same point,
  the atlas coordinates passed on; s = w x afs.x x (afs.y cos(t) + afs.z)
  with t = afs.w + (tx + ty) / 1000 for the lit programs (w the vertex's
  sway weight, (tx, ty) its part's world translation), 0 for the unlit file;
- colour: lit = atlas x min(1, (1 - a) diffusePlusAmbient + ambient), unlit
  = atlas x (1 - a / 2), a the light texture's alpha; the doubled files give
  twice that (limited to 1); alpha = atlas alpha x the model colour's alpha.

Usage: check_zone_programs.py; exit code 1 on a mismatch.
"""
import math
import os
import random
import re
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("checks",)]
import check_postproc_shaders as interp

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INC = os.path.join(ROOT, "engine", "map", "zones", "zonecluster_programs.inc")

NAMES = ["grConstColor", "lightAmbient", "lightDiffusePlusAmbient", "znAfs", "znConst3", "znConst1", "znConst2",
         "grZhot", "grViewProjT0", "grViewProjT1", "grViewProjT2", "grViewProjT3", "grWorldViewT0",
         "grWorldViewT1", "grWorldViewT2", "grTexTrans0T0", "grTexTrans0T1"]
SERIES = {"znConst1": [6.2831855, -3.1415927, 1, -0.5],
          "znConst2": [-2.5239851e-07, 2.4760900e-05, -0.0013888397, 0.041666642],
          "znConst3": [0.15915494, 0.25, 0.001, 0]}
FILES = {"ZONE_AMAT_LIT": (True, False), "ZONE_AMAT_LIT_DOUBLED": (True, True),
         "ZONE_AMAT_UNLIT": (False, False), "ZONE_AMAT_UNLIT_DOUBLED": (False, True)}


def arrays():
    text = open(INC, encoding="utf-8").read()
    return {name: bytes(int(b, 16) for b in re.findall(r"0x([0-9A-F]{2})", body))
            for name, body in re.findall(r"(ZONE_\w+)\[\d+\] = \{(.*?)\};", text, re.S)}


def words(data):
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


def file_constants(consts, values):
    """A file's named registers: the back end's matrices as blocks of rows."""
    blocks = {"grViewProj": ["grViewProjT%d" % k for k in range(4)],
              "grTexTrans0": ["grTexTrans0T0", "grTexTrans0T1"], "grModelColor": ["grConstColor"]}
    named = {}
    for reg, name in consts.items():
        for k, entry in enumerate(blocks.get(name, [name])):
            named[reg + k] = values[entry]
    return named


def expected_vertex(pos, uv, weight, part, values, sway):
    afs = values["znAfs"]
    s = weight * afs[0] * (afs[1] * math.cos(afs[3] + (part[0] + part[1]) / 1000.0) + afs[2]) if sway else 0.0
    p = [pos[0] + s, pos[1] + s, pos[2], 1.0]
    clip = [sum(r[k] * p[k] for k in range(4)) for r in (values["grViewProjT%d" % i] for i in range(4))]
    light = [sum(values["grTexTrans0T%d" % i][k] * p[k] for k in range(4)) for i in range(2)]
    return clip, uv, light


def expected_colour(atlas, darkness, alpha, lit, doubled, diffuse, ambient):
    if lit:
        shade = [min(1.0, (1 - darkness) * d + a) for d, a in zip(diffuse, ambient)]
    else:
        shade = [1 - darkness / 2] * 3
    rgb = [c * k for c, k in zip(atlas, shade)]
    if doubled:
        rgb = [min(1.0, 2 * c) for c in rgb]
    return rgb + [atlas[3] * alpha]


def main():
    found = arrays()
    rng = random.Random(15)
    for name in ["ZONE_PS_CLUSTER", "ZONE_VS_CLUSTER"] + list(FILES):
        if name not in found:
            print("missing " + name)
            return 1
    for trial in range(300):
        values = {n: [rng.uniform(-2, 2) for _ in range(4)] for n in NAMES}
        values.update(SERIES)
        values["znAfs"] = [16, 0.2, rng.uniform(-0.1, 0.1), rng.uniform(0, 6.2831)]
        values["grConstColor"] = [1, 1, 1, rng.uniform(0, 1)]
        values["lightAmbient"] = [rng.uniform(0, 0.6) for _ in range(3)] + [1]
        values["lightDiffusePlusAmbient"] = [rng.uniform(0.3, 1) for _ in range(3)] + [1]
        values["grTexTrans0T0"] = [1 / 3072, 0, 0, rng.uniform(-40, 40)]
        values["grTexTrans0T1"] = [0, -1 / 3072, 0, rng.uniform(-40, 40)]
        pos = [rng.uniform(-9000, 9000), rng.uniform(-9000, 9000), rng.uniform(-500, 0)]
        part = [pos[0] + rng.uniform(-20, 20), pos[1] + rng.uniform(-20, 20)]
        uv = [rng.uniform(0, 1), rng.uniform(0, 1)]
        weight = rng.uniform(0, 1)
        inputs = {(1, 0): pos + [1.0], (1, 1): uv + [0.0, 1.0], (1, 2): [weight, 0, 0, 1],
                  (1, 3): part + [0.0, 1.0]}
        atlas = [rng.uniform(0, 1) for _ in range(4)]
        darkness = rng.uniform(0, 1)
        sample = lambda stage: atlas if stage == 0 else [0.5, 0.5, 0.5, darkness]
        diffuse, ambient = values["lightDiffusePlusAmbient"][:3], values["lightAmbient"][:3]
        # The program material: register i holds name i.
        listed = {i: values[n] for i, n in enumerate(NAMES)}
        vertices = [("ZONE_VS_CLUSTER", words(found["ZONE_VS_CLUSTER"]), listed, True)]
        for name, (lit, _) in FILES.items():
            tokens, consts = interp.shaders(found[name])["vs"]
            vertices.append((name, tokens, file_constants(consts, values), lit))
        for name, tokens, named, sway in vertices:
            regs = interp.run(tokens, inputs, named)
            clip, want_uv, light = expected_vertex(pos, uv, weight, part, values, sway)
            interp.near(name + " position", regs[interp.OPOS], clip, 1e-3 * max(1.0, max(map(abs, clip))))
            interp.near(name + " atlas coordinates", regs[interp.OT(0)][:2], want_uv)
            interp.near(name + " light coordinates", regs[interp.OT(1)][:2], light, 1e-3)
            interp.near(name + " colour", regs[(5, 0)], values["grConstColor"])
        regs = interp.run(words(found["ZONE_PS_CLUSTER"]), {}, listed, sample)
        interp.near("ZONE_PS_CLUSTER", regs[interp.R0],
                    expected_colour(atlas, darkness, values["grConstColor"][3], True, False, diffuse, ambient))
        for name, (lit, doubled) in FILES.items():
            tokens, consts = interp.shaders(found[name])["ps"]
            named = file_constants(consts, values)
            regs = interp.run(tokens, {(1, 0): values["grConstColor"]}, named, sample)
            interp.near(name + " pixel", regs[interp.R0],
                        expected_colour(atlas, darkness, values["grConstColor"][3], lit, doubled, diffuse, ambient))
    for line in interp.FAILURES[:20]:
        print(line)
    return 1 if interp.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
