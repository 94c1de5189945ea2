#!/usr/bin/env python3
"""Runs the water surface's programs and the shaders of its material files
(engine/map/environment/mapwater_programs.inc) on the vs/ps 1.1 interpreter
of tools/checks/check_postproc_shaders.py and compares them with the water's
formulas, written here from their description:

- placement: clip position = world-view-projection x v;
- perturbation coordinates = the stage-0 transform x the world position;
  reflection (and glint) coordinates = the stage-1 transform x the view
  position, divided by its third row; fresnel coordinate = max(0, n.e), n
  the unit world normal, e the unit vector from the vertex to the camera;
  pattern coordinates = the stage-3 transform x the world position;
- reflection and glint are read at their coordinates moved by the bump
  matrix x the perturbation texel (du, dv);
- colour: w = f + (1 - f) F (fresnel texel f, constant F); water = w R +
  (1 - w) A, its alpha w + (1 - w) A.a; p = P.a x C.a (pattern texel P,
  pattern colour C); surface = p P C + (1 - p) water, alpha p + (1 - p)
  water alpha; glint = S x specular colour x f (specular texel S).

Usage: check_water_programs.py; exit code 1 on a mismatch.
"""
import math
import os
import random
import re
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("checks",)]
import check_postproc_shaders as interp

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INC = os.path.join(ROOT, "engine", "map", "environment", "mapwater_programs.inc")


def arrays():
    text = open(INC, encoding="utf-8").read()
    found = {name: bytes(int(b, 16) for b in re.findall(r"0x([0-9A-F]{2})", body))
             for name, body in re.findall(r"(MAPWATER_\w+)\[\d+\] = \{(.*?)\};", text, re.S)}
    lists = {name: re.findall(r'"(\w+)"', body)
             for name, body in re.findall(r"(MAPWATER_\w+_CONSTANTS)\[\d+\] = \{(.*?)\};", text, re.S)}
    return found, lists


def words(data):
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


def mat_vec(m, v):
    return [sum(r[k] * v[k] for k in range(len(v))) for r in m]


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def rotation(rng):
    """A random rotation (rows), from a random unit quaternion."""
    q = [rng.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(x * x for x in q))
    w, x, y, z = (c / n for c in q)
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def normalize(v):
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v]


def texture(u, v, seed):
    """A smooth colour of the coordinates (RGBA in 0 .. 1)."""
    return [0.5 + 0.45 * math.sin(3.1 * u + 1.7 * v + seed + k) for k in range(4)]


def scene(rng):
    """The matrices and colours of one random frame."""
    world = [[1, 0, 0, rng.uniform(-500, 500)], [0, 1, 0, rng.uniform(-500, 500)],
             [0, 0, 1, rng.uniform(-300, 300)], [0, 0, 0, 1]]
    camera = [rng.uniform(-3000, 3000), rng.uniform(-3000, 3000), rng.uniform(-2000, -50)]
    r = rotation(rng)
    t = mat_vec(r, camera)
    view = [r[0] + [-t[0]], r[1] + [-t[1]], r[2] + [-t[2]], [0, 0, 0, 1]]
    projection = [[rng.uniform(0.5, 2), 0, rng.uniform(-0.1, 0.1), 0], [0, rng.uniform(0.5, 2), 0, 0],
                  [0, 0, 1.001, -1], [0, 0, 1, 0]]
    s = {"world": world, "camera": camera, "view": view, "wv": mat_mul(view, world),
         "wvp": mat_mul(projection, mat_mul(view, world)),
         "t0": [[rng.uniform(-0.01, 0.01) for _ in range(3)] + [rng.uniform(-5, 5)] for _ in range(2)],
         "t3": [[rng.uniform(-0.01, 0.01) for _ in range(3)] + [rng.uniform(-5, 5)] for _ in range(2)],
         "t1": [[rng.uniform(-1, 1) for _ in range(4)] for _ in range(2)] +
               [[rng.uniform(-0.1, 0.1), rng.uniform(-0.1, 0.1), 1.0, rng.uniform(0, 1)]],
         "bump": [[rng.uniform(-0.2, 0.2) for _ in range(2)] for _ in range(2)],
         "fresnel": [rng.uniform(0, 1)] * 4,
         "absorption": [rng.uniform(0, 1) for _ in range(3)] + [rng.uniform(1, 254) / 255],
         "pattern": [rng.uniform(0, 1) for _ in range(4)],
         "specular": [rng.uniform(0, 1) for _ in range(3)] + [1.0]}
    return s


def program_values(s):
    """The program list's names: register blocks as rows."""
    v = {"grZhot": [0, 0.5, 1, 2], "grCamera": s["camera"] + [1], "waterFresnel": s["fresnel"],
         "waterPattern": s["pattern"], "waterAbsorption": s["absorption"], "grFogColor": [0.3, 0.3, 0.3, 1],
         "grOne": [1, 1, 1, 1], "waterSpecularColor": s["specular"]}
    for prefix, m, rows in (("grWorldViewProjT", s["wvp"], 4), ("grWorldViewT", s["wv"], 3),
                            ("grWorldT", s["world"], 3), ("grTexTrans0T", s["t0"], 2),
                            ("grTexTrans1T", s["t1"], 3), ("grTexTrans3T", s["t3"], 2)):
        for k in range(rows):
            v[prefix + str(k)] = list(m[k])
    return v


def file_values(consts, v, glint):
    """A material file's named registers: the back end's built-in blocks
    (in the glint pass the stage-1 transform is the specular one)."""
    blocks = {"grWorldViewProj": "grWorldViewProjT", "grWorldView": "grWorldViewT", "grWorld": "grWorldT",
              "grTexTrans0": "grTexTrans0T", "grTexTrans1": "grTexTrans1T", "grTexTrans3": "grTexTrans3T"}
    named = {}
    for reg, name in consts.items():
        if name in blocks:
            k = 0
            while blocks[name] + str(k) in v:
                named[reg + k] = v[blocks[name] + str(k)]
                k += 1
        elif name == "grCameraPosition":
            named[reg] = v["grCamera"]
        else:
            named[reg] = v[name]
    return named


def expected_vertex(s, pos, normal):
    p = pos + [1.0]
    world = mat_vec(s["world"], p)
    view = mat_vec(s["wv"], p)
    q = mat_vec(s["t1"], view)
    n = normalize([sum(s["world"][i][k] * normal[k] for k in range(3)) for i in range(3)])
    e = normalize([s["camera"][i] - world[i] for i in range(3)])
    return {"clip": mat_vec(s["wvp"], p), "t0": mat_vec(s["t0"], world), "t1": q,
            "fresnel": max(0.0, sum(a * b for a, b in zip(n, e))), "t3": mat_vec(s["t3"], world)}


def fresnel_texel(u):
    return 1.0 / (1.0 + min(max(u, 0.0), 1.0)) ** 8


def expected_pixel(s, vert, bump_texel):
    du, dv = bump_texel
    m = s["bump"]
    u = vert["t1"][0] / vert["t1"][2] + m[0][0] * du + m[1][0] * dv
    v = vert["t1"][1] / vert["t1"][2] + m[0][1] * du + m[1][1] * dv
    moved = texture(u, v, 1.0)
    f = fresnel_texel(vert["fresnel"])
    pattern = texture(vert["t3"][0], vert["t3"][1], 2.0)
    F, A, C = s["fresnel"][3], s["absorption"], s["pattern"]
    w = f + (1 - f) * F
    water = [w * moved[k] + (1 - w) * A[k] for k in range(3)]
    water_alpha = w + (1 - w) * A[3]
    p = pattern[3] * C[3]
    surface = [p * pattern[k] * C[k] + (1 - p) * water[k] for k in range(3)] + [p + (1 - p) * water_alpha]
    glint = [moved[k] * s["specular"][k] * f for k in range(3)]
    return surface, glint


def sampler(s, regs, bump_texel):
    """The device: stage coordinates from the vertex program's outputs."""
    def sample(stage, offset=None):
        t = regs.get(interp.OT(stage), [0.0] * 4)
        if stage == 0:
            return [bump_texel[0], bump_texel[1], 0.0, 1.0]
        if stage == 1:
            assert offset is not None, "stage 1 is read through the perturbation"
            m = s["bump"]
            u = t[0] / t[3] + m[0][0] * offset[0] + m[1][0] * offset[1]
            v = t[1] / t[3] + m[0][1] * offset[0] + m[1][1] * offset[1]
            return texture(u, v, 1.0)
        if stage == 2:
            return [0.0, 0.0, 0.0, fresnel_texel(t[0])]
        return texture(t[0], t[1], 2.0)
    return sample


def check_vertex(name, regs, want, pattern):
    clip = want["clip"]
    interp.near(name + " position", regs[interp.OPOS], clip, 1e-4 * max(1.0, max(map(abs, clip))))
    interp.near(name + " perturbation", regs[interp.OT(0)][:2], want["t0"], 1e-4)
    q = want["t1"]
    interp.near(name + " projected", regs[interp.OT(1)], [q[0], q[1], q[2], q[2]], 1e-3)
    interp.near(name + " fresnel", regs[interp.OT(2)][:2], [want["fresnel"], 0.0], 1e-5)
    if pattern:
        interp.near(name + " pattern", regs[interp.OT(3)][:2], want["t3"], 1e-4)


def main():
    found, lists = arrays()
    for name in ("MAPWATER_PS_SURFACE", "MAPWATER_VS_SURFACE", "MAPWATER_PS_GLINT", "MAPWATER_VS_GLINT",
                 "MAPWATER_AMAT_SURFACE", "MAPWATER_AMAT_GLINT"):
        if name not in found:
            print("missing " + name)
            return 1
    vertex_names, pixel_names = lists["MAPWATER_VERTEX_CONSTANTS"], lists["MAPWATER_PIXEL_CONSTANTS"]
    # The programs together read the 25 names the materials hand over.
    if len(set(vertex_names) | set(pixel_names)) != 25 or len(pixel_names) > 8:
        print("constant lists: %s %s" % (vertex_names, pixel_names))
        return 1
    surface_file = interp.shader_list(found["MAPWATER_AMAT_SURFACE"])
    glint_file = interp.shader_list(found["MAPWATER_AMAT_GLINT"])
    if [k for k, _, _ in surface_file] != ["ps", "vs"] or [k for k, _, _ in glint_file] != ["ps", "vs"] * 2:
        print("material file passes")
        return 1
    rng = random.Random(120)
    checked = 0
    for trial in range(400):
        s = scene(rng)
        v = program_values(s)
        pos = [rng.uniform(-30000, 30000), rng.uniform(-30000, 30000), 0.0]
        normal = [0.0, 0.0, -1.0] if trial % 2 else [rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-2, 0)]
        want = expected_vertex(s, pos, normal)
        if want["t1"][2] < 0.05:
            continue  # behind the projection: no texel to compare
        checked += 1
        inputs = {(1, 0): pos + [1.0], (1, 1): normal + [0.0]}
        bump_texel = (rng.uniform(-1, 1), rng.uniform(-1, 1))
        surface, glint = expected_pixel(s, want, bump_texel)
        listed_vs = {i: v[n] for i, n in enumerate(vertex_names)}
        listed_ps = {i: v[n] for i, n in enumerate(pixel_names)}
        # The program materials: surface, then the glint.
        runs = [("surface program", words(found["MAPWATER_VS_SURFACE"]), listed_vs,
                 words(found["MAPWATER_PS_SURFACE"]), listed_ps, True, surface),
                ("glint program", words(found["MAPWATER_VS_GLINT"]), listed_vs,
                 words(found["MAPWATER_PS_GLINT"]), listed_ps, False, glint)]
        # The material files: technique 3's one pass, technique 4's two.
        for label, shaders in (("surface file", surface_file), ("glint file", glint_file)):
            for p in range(len(shaders) // 2):
                _, ps, ps_consts = shaders[2 * p]
                _, vs, vs_consts = shaders[2 * p + 1]
                runs.append(("%s pass %d" % (label, p), vs, file_values(vs_consts, v, p == 1), ps,
                             file_values(ps_consts, v, p == 1), p == 0, surface if p == 0 else glint))
        for name, vs, vs_named, ps, ps_named, is_surface, colour in runs:
            regs = interp.run(vs, inputs, vs_named)
            check_vertex(name, regs, want, is_surface)
            out = interp.run(ps, {}, ps_named, sampler(s, regs, bump_texel))[interp.R0]
            interp.near("%s pixel %d" % (name, trial), out[:len(colour)], colour, 2e-4)
    # Known values: straight down no reflection but F, at grazing all of it.
    s = {"fresnel": [0.25] * 4, "absorption": [0.2, 0.4, 0.6, 0.5], "pattern": [1, 1, 1, 0],
         "specular": [1, 1, 1, 1], "bump": [[0, 0], [0, 0]]}
    for n_dot_e, w in ((1.0, 0.25 + 0.75 / 256), (0.0, 1.0)):
        vert = {"t1": [0.3, 0.6, 1.0], "fresnel": n_dot_e, "t3": [0, 0]}
        surface, _ = expected_pixel(s, vert, (0, 0))
        r = texture(0.3, 0.6, 1.0)
        interp.near("known fresnel %g" % n_dot_e, surface,
                    [w * r[k] + (1 - w) * s["absorption"][k] for k in range(3)] + [w + (1 - w) * 0.5])
    if checked < 150:
        interp.FAILURES.append("only %d vertices in front" % checked)
    for line in interp.FAILURES[:20]:
        print(line)
    if interp.FAILURES:
        print("%d mismatches" % len(interp.FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
