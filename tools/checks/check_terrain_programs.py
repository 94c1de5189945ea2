#!/usr/bin/env python3
"""Runs the terrain's pixel programs and the pixel shaders of its embedded
material files (engine/map/terrain/terrainmat_programs.inc) on the vs/ps 1.1
interpreter of tools/checks/check_postproc_shaders.py and compares them with the
formulas of the terrain's materials, written here from their description:

- tile blend: c = t0; c = c + (t1 - c) t1.a; c = c + (t2 - c) t2.a;
- blend-and-light: tile blend x (lit (1 - a) + dark a), a the light texture's
  alpha, lit in v0 and dark in v1; colour-and-light: t0 in place of the
  blend, the light texture in stage 1;
- lit-blend / lit-colour files: colour x saturate((1 - a) lit + dark) with
  lit = lightDiffusePlusAmbient, dark = lightAmbient; the doubled-light
  variants: 2 x colour x ((1 - a) lit + dark) (limited to 1 by the output);
- the grey-pass files: the pass of the file without grey, then a pass of
  the constant grey 0.5.

Usage: check_terrain_programs.py; exit code 1 on a mismatch.
"""
import os
import math
import random
import re
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("checks",)]
import check_postproc_shaders as interp

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INC = os.path.join(ROOT, "engine", "map", "terrain", "terrainmat_programs.inc")


def arrays():
    text = open(INC, encoding="utf-8").read()
    out = {}
    for name, body in re.findall(r"(TERRAIN_\w+)\[\d+\] = \{(.*?)\};", text, re.S):
        out[name] = bytes(int(b, 16) for b in re.findall(r"0x([0-9A-F]{2})", body))
    return out


def words(data):
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


def blend(t):
    c = t[0][:3]
    for layer in (t[1], t[2]):
        c = [ci + (li - ci) * layer[3] for ci, li in zip(c, layer[:3])]
    return c


PROGRAM_CONSTANTS = ["grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3",
                     "grWorldT0", "grWorldT1", "grWorldT2", "trnShinyHeight", "trnShinyStep", "grZhot",
                     "trnShinyStrength", "grCamera", "trnShinyScale", "trnConst0", "trnNScale"]


def shininess(z, height, strength):
    """strength x (1 - smoothstep(t)), t = clamp((-z / (2 height) - 0.472)
    x 17.857141, 0, 1)."""
    t = min(1.0, max(0.0, (-z / (2 * height) - 0.472) * 17.857141))
    return strength * (1 - t * t * (3 - 2 * t))


def check_reflection_vertices(found, rng):
    """The reflection and bumped-reflection vertex programs, as programs of
    the fixed constant list and as the second pass of the shiny files,
    against the reflection, frame rows and shininess worked out here."""
    failures = []
    programs = [("TERRAIN_VS_REFLECTION", False), ("TERRAIN_VS_BUMPED_REFLECTION", True)]
    for name, _ in programs:
        if name not in found:
            return ["missing " + name]
    files = [("TERRAIN_AMAT_LIT_BLEND_REFLECTION", False), ("TERRAIN_AMAT_LIT_COLOUR_REFLECTION", False),
             ("TERRAIN_AMAT_LIT_BLEND_BUMPED_REFLECTION", True), ("TERRAIN_AMAT_LIT_COLOUR_BUMPED_REFLECTION", True)]
    for trial in range(200):
        angle = rng.uniform(0, 6.283)
        ca, sa = math.cos(angle), math.sin(angle)
        move = [rng.uniform(-500, 500) for _ in range(3)]
        world_rows = [[ca, -sa, 0, move[0]], [sa, ca, 0, move[1]], [0, 0, 1, move[2]]]
        height = rng.choice([-300.0, -80.0, 150.0])
        strength = rng.uniform(0.1, 1.0)
        scale, nscale = rng.uniform(0.001, 0.05), rng.uniform(0.5, 2.0)
        camera = [rng.uniform(-800, 800), rng.uniform(-800, 800), rng.uniform(-900, -100), 1.0]
        values = {
            "grWorldViewProjT0": [1, 0, 0, 0], "grWorldViewProjT1": [0, 1, 0, 0],
            "grWorldViewProjT2": [0, 0, 1, 0], "grWorldViewProjT3": [0, 0, 0, 1],
            "grWorldT0": world_rows[0], "grWorldT1": world_rows[1], "grWorldT2": world_rows[2],
            "trnShinyHeight": [-1 / (2 * height), 0, 0, 0], "trnShinyStep": [-0.472, 17.857141, -2, 3],
            "grZhot": [0, 0.5, 1, 0], "trnShinyStrength": [strength] * 4, "grCamera": camera,
            "trnShinyScale": [scale] * 4, "trnConst0": [1, 0, 0, 0], "trnNScale": [nscale, 0, 0, 0],
        }
        pos = [rng.uniform(-300, 300), rng.uniform(-300, 300), rng.uniform(-1.2, 1.2) * abs(height) * 1.0]
        n = [rng.uniform(-0.5, 0.5), rng.uniform(-0.5, 0.5), -1.0]
        length = math.sqrt(sum(c * c for c in n))
        n = [c / length for c in n]
        world = [sum(r[k] * (pos + [1.0])[k] for k in range(4)) for r in world_rows]
        wn = [sum(r[k] * n[k] for k in range(3)) for r in world_rows]
        e = [camera[k] - world[k] for k in range(3)]
        el = math.sqrt(sum(c * c for c in e))
        e = [c / el for c in e]
        shine = shininess(world[2], height, strength)
        ne = sum(wn[k] * e[k] for k in range(3))
        reflected = [2 * ne * wn[k] - e[k] for k in range(3)]
        t = [-wn[2], wn[1], 0.0]
        tl = math.sqrt(t[0] ** 2 + t[1] ** 2)
        t = [c / tl for c in t]
        b = [wn[1] * t[1] - t[0] * wn[2], wn[2] * t[2] - t[1] * wn[0], wn[0] * t[0] - t[2] * wn[1]]
        rows = [[nscale * b[0], nscale * b[1], b[2], e[0]], [nscale * t[2], nscale * t[0], t[1], e[1]],
                [nscale * wn[0], nscale * wn[1], wn[2], e[2]]]
        inputs = {(1, 0): pos + [1.0], (1, 1): n + [0.0]}
        shaders = [(name, interp.words(found[name]) if hasattr(interp, "words") else words(found[name]),
                    {i: values[c] for i, c in enumerate(PROGRAM_CONSTANTS)}, bumped) for name, bumped in programs]
        for name, bumped in files:
            tokens, consts = interp.shaders(found[name])["vs"]
            named = {}
            for reg, c in consts.items():
                # The back end's built-ins: matrices as blocks of the
                # list's rows, the camera by its own name.
                block = {"grWorldViewProj": ["grWorldViewProjT%d" % k for k in range(4)],
                         "grWorld": ["grWorldT%d" % k for k in range(3)],
                         "grCameraPosition": ["grCamera"]}.get(c, [c])
                for k, entry in enumerate(block):
                    named[reg + k] = values[entry]
            shaders.append((name, tokens, named, bumped))
        for name, tokens, named, bumped in shaders:
            regs = interp.run(tokens, inputs, named)
            want = {(5, 0): [shine] * 4}
            if bumped:
                want[(6, 0)] = [world[0] * scale, world[1] * scale]
                for k in range(3):
                    want[(6, k + 1)] = rows[k]
            else:
                want[(6, 0)] = reflected
            for reg, value in want.items():
                got = regs.get(reg, [0.0] * 4)[:len(value)]
                if any(abs(g - w) > 2e-4 * max(1.0, abs(w)) for g, w in zip(got, value)):
                    failures.append("%s trial %d %s: got %s, want %s" % (name, trial, reg, got, value))
    return failures


def main():
    found = arrays()
    rng = random.Random(5)
    failures = []
    expected = ["TERRAIN_PS_BLEND_AND_LIGHT", "TERRAIN_PS_COLOUR_AND_LIGHT", "TERRAIN_AMAT_LIT_BLEND",
                "TERRAIN_AMAT_LIT_BLEND_DOUBLED", "TERRAIN_AMAT_LIT_COLOUR", "TERRAIN_AMAT_LIT_COLOUR_DOUBLED"]
    for name in expected:
        if name not in found:
            failures.append("missing " + name)
    if failures:
        print("\n".join(failures))
        return 1
    for trial in range(300):
        tex = [[rng.random() for _ in range(4)] for _ in range(4)]
        lit = [rng.random() for _ in range(3)] + [1.0]
        dark = [rng.random() * 0.5 for _ in range(3)] + [1.0]
        sample = lambda stage: tex[stage]
        near_colour, far_colour = blend(tex), tex[0][:3]
        cases = []
        # Programs: lit and dark come in v0 and v1.
        inputs = {(1, 0): lit, (1, 1): dark}
        a = tex[3][3]
        cases.append(("TERRAIN_PS_BLEND_AND_LIGHT", words(found["TERRAIN_PS_BLEND_AND_LIGHT"]), inputs, {},
                      [c * (l * (1 - a) + d * a) for c, l, d in zip(near_colour, lit, dark)]))
        a1 = tex[1][3]
        cases.append(("TERRAIN_PS_COLOUR_AND_LIGHT", words(found["TERRAIN_PS_COLOUR_AND_LIGHT"]), inputs, {},
                      [c * (l * (1 - a1) + d * a1) for c, l, d in zip(far_colour, lit, dark)]))
        for name, colour, alpha in (("LIT_BLEND", near_colour, a), ("LIT_COLOUR", far_colour, a1)):
            for doubled in (False, True):
                full = "TERRAIN_AMAT_" + name + ("_DOUBLED" if doubled else "")
                tokens, consts = interp.shaders(found[full])["ps"]
                named = interp.const_values(consts, {"lightDiffusePlusAmbient": lit, "lightAmbient": dark})
                if doubled:
                    want = [min(1.0, 2 * c * ((1 - alpha) * l + d)) for c, l, d in zip(colour, lit, dark)]
                else:
                    want = [c * min(1.0, (1 - alpha) * l + d) for c, l, d in zip(colour, lit, dark)]
                cases.append((full, tokens, {}, named, want))
        for name, tokens, inputs, named, want in cases:
            got = interp.run(tokens, inputs, named, sample)[interp.R0][:3]
            if any(abs(g - w) > 1e-4 for g, w in zip(got, want)):
                failures.append("%s trial %d: got %s, want %s" % (name, trial, got, want))
    # The grey-pass files: the first pass is that of the file without it,
    # the second gives grey 0.5.
    for name in ("LIT_BLEND", "LIT_BLEND_DOUBLED", "LIT_COLOUR", "LIT_COLOUR_DOUBLED"):
        grey = name.replace("LIT_BLEND", "LIT_BLEND_GREY").replace("LIT_COLOUR", "LIT_COLOUR_GREY")
        image = found.get("TERRAIN_AMAT_" + grey)
        if image is None:
            failures.append("missing TERRAIN_AMAT_" + grey)
            continue
        first, _ = interp.shaders(found["TERRAIN_AMAT_" + name])["ps"]
        if b"".join(t.to_bytes(4, "little") for t in first) not in image:
            failures.append(grey + ": the first pass is not that of " + name)
        tokens, consts = interp.shaders(image)["ps"]
        got = interp.run(tokens, {}, {}, lambda stage: [0.0] * 4)[interp.R0]
        if got != [0.5] * 4:
            failures.append("%s: the grey pass gives %s" % (grey, got))
    failures += check_reflection_vertices(found, rng)
    for f in failures[:20]:
        print(f)
    print("terrain programs: %d mismatches" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
