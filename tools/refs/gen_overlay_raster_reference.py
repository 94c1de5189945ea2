#!/usr/bin/env python3
"""Writes the images that the overlay pixel test must see (a C++ include),
computed here from the terrain's triangulation rules and with the rasteriser
of tools/refs/gen_dx9_raster_reference.py (top-left rule, exact arithmetic), apart
from the client code.

The terrain: the default map's flat ground (height -100) over the rect
(-3072, -3072) .. (3072, 3072), four chunks of 32 x 32 cells of 96 units;
vertex (column, row) of the map lies at x = -3072 + 96 column,
y = 3072 - 96 row.

Which triangles the ground holds, from the camera of each scene:
- a chunk whose distance to the camera (the larger of the two axis
  distances to its square, 0 inside) is at most 1535.69287109375 (texture
  quality 1) is drawn at full resolution: every cell is a box of its own,
  cut in two by the diagonal from its top-right to its bottom-left corner;
- a farther chunk of flat ground keeps its whole square as one box, cut by
  the same diagonal into two right triangles (the terrain may split boxes
  along its outer border, far from the discs here: the triangles under
  the discs do not change);
- each box's two triangles are then bisected (a right triangle splits at
  the midpoint of its hypotenuse into two, each having one of its legs as
  hypotenuse) until no vertex of any triangle lies inside an edge of
  another: the coarse chunks are refined along the sides they share with
  finer ones, their diagonals alternating as the bisections go down.

A disc overlay of RADIUS at CENTRE: its geometry is every terrain triangle
that meets the closed disc (a point of the closed triangle no farther than
the radius from the centre), drawn half a unit above the ground with a
one-colour TEXTURE over the BACKGROUND. The layer's colour argument: a layer
without the second texture operation (layer flag 2) draws its texture as it
is, whatever the overlay's colour; with it the texture is modulated by the
overlay's COLOUR, alpha too (each product rounded to the nearest), and
blended over the background by its alpha (source alpha, inverse source
alpha, rounded).

The view: orthographic from above, world (x, y) at pixel column
(x - ORIGIN.x) / SCALE, row H - (y - ORIGIN.y) / SCALE; pixel (i, j) is
sampled at the point (i, j).

Usage: gen_overlay_raster_reference.py OUT, or --check (writes nothing:
every scene's image covers every pixel whose point lies in the disc and
none farther from the centre than the radius plus the longest edge of its
triangles, and
the triangulated scene holds cells cut by both diagonals).
"""
import os
import sys
from fractions import Fraction as F

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "lib")]
import genlib
from gen_dx9_raster_reference import blend, channels, covers, pack, round_half_up

W, H = 160, 120
BACKGROUND = 0xFF204060
SCALE = 4
CELL = 96
GROUND = -100
TERRAIN_X0, TERRAIN_Y1 = -3072, 3072
CHUNKS = 2  # per side
CHUNK_CELLS = 32
FULL_RESOLUTION_DISTANCE = F("1535.69287109375")
TEXTURE = 0xFF30C0A0
SECOND_OP = 0x02

# name, camera (x, y), disc centre and radius, image origin, layer flags,
# overlay colour (r, g, b, a).
SCENES = [
    {
        # The camera over the disc: every chunk at full resolution. The
        # colour does not reach a layer without the second operation.
        "name": "FULL",
        "eye": (F("1310.5"), F("1243.25")),
        "centre": (F("1310.5"), F("1243.25")),
        "radius": 150,
        "origin": (F("1000.5"), F("1000.25")),
        "flags": 0,
        "colour": (200, 100, 50, 160),
    },
    {
        # The camera in the far corner of the top-left chunk: the others
        # keep one box each, refined toward it. The disc lies across the
        # border of the top-left and top-right chunks; its layer takes the
        # colour through the second operation.
        "name": "REFINED",
        "eye": (F(-2900), F(2900)),
        "centre": (F("150.5"), F("1500.25")),
        "radius": 260,
        "origin": (F("-169.5"), F("1260.25")),
        "flags": SECOND_OP,
        "colour": (200, 100, 50, 160),
    },
]


def chunk_distance(eye, cx, cy):
    x0 = TERRAIN_X0 + CELL * CHUNK_CELLS * cx
    top = TERRAIN_Y1 - CELL * CHUNK_CELLS * cy
    x1, bottom = x0 + CELL * CHUNK_CELLS, top - CELL * CHUNK_CELLS
    ex, ey = eye
    dx = x0 - ex if ex < x0 else ex - x1 if ex > x1 else 0
    dy = ey - top if ey > top else bottom - ey if ey < bottom else 0
    return max(dx, dy)


def box_triangles(col, row, size):
    """The two triangles of a box (apex, then the ends of the hypotenuse),
    in map vertex coordinates (column, row), cut from the top-right to the
    bottom-left corner."""
    return [((col, row), (col + size, row), (col, row + size)),
            ((col + size, row + size), (col, row + size), (col + size, row))]


def bisect(t):
    a, h1, h2 = t
    m = ((h1[0] + h2[0]) // 2, (h1[1] + h2[1]) // 2)
    return [(m, h2, a), (m, a, h1)]


def inner_points(p, q):
    dx, dy = q[0] - p[0], q[1] - p[1]
    n = max(abs(dx), abs(dy))
    return [(p[0] + k * dx // n, p[1] + k * dy // n) for k in range(1, n)]


def edge_points(t):
    return [p for k in range(3) for p in inner_points(t[k], t[(k + 1) % 3])]


def ground_triangles(eye):
    """Every triangle of the ground once no vertex lies inside an edge."""
    leaves = set()
    for cy in range(CHUNKS):
        for cx in range(CHUNKS):
            col, row = CHUNK_CELLS * cx, CHUNK_CELLS * cy
            if chunk_distance(eye, cx, cy) <= FULL_RESOLUTION_DISTANCE:
                for j in range(CHUNK_CELLS):
                    for i in range(CHUNK_CELLS):
                        leaves.update(box_triangles(col + i, row + j, 1))
            else:
                leaves.update(box_triangles(col, row, CHUNK_CELLS))
    vertices = {v for t in leaves for v in t}
    through = {}  # point -> the triangles with an edge through it
    for t in leaves:
        for p in edge_points(t):
            through.setdefault(p, set()).add(t)
    work = [t for t in leaves if any(p in vertices for p in edge_points(t))]
    while work:
        t = work.pop()
        if t not in leaves:
            continue
        leaves.discard(t)
        for p in edge_points(t):
            through[p].discard(t)
        for child in bisect(t):
            leaves.add(child)
            for p in edge_points(child):
                through.setdefault(p, set()).add(child)
            if any(p in vertices for p in edge_points(child)):
                work.append(child)
        m = bisect(t)[0][0]
        if m not in vertices:
            vertices.add(m)
            work.extend(through.get(m, ()))
    return leaves


def world(v):
    return (TERRAIN_X0 + CELL * v[0], TERRAIN_Y1 - CELL * v[1])


def squared_distance_to_segment(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / F(dx * dx + dy * dy)
    t = min(max(t, F(0)), F(1))
    qx, qy = a[0] + t * dx - p[0], a[1] + t * dy - p[1]
    return qx * qx + qy * qy


def inside(p, tri):
    a, b, c = tri
    s = [(q[0] - o[0]) * (p[1] - o[1]) - (q[1] - o[1]) * (p[0] - o[0])
         for o, q in ((a, b), (b, c), (c, a))]
    return all(v >= 0 for v in s) or all(v <= 0 for v in s)


def meets_disc(tri, centre, radius):
    if inside(centre, tri):
        return True
    r2 = radius * radius
    return any(squared_distance_to_segment(centre, tri[k], tri[(k + 1) % 3]) <= r2 for k in range(3))


def selected(scene):
    tris = [tuple(world(v) for v in t) for t in ground_triangles(scene["eye"])]
    return sorted(t for t in tris if meets_disc(t, scene["centre"], scene["radius"]))


def overlay_pixel(scene):
    bg = channels(BACKGROUND)
    tex = channels(TEXTURE)
    if not scene["flags"] & SECOND_OP:
        return pack([0xFF] + tex[1:])
    r, g, b, a = scene["colour"]
    src = [round_half_up(F(t * c, 255)) for t, c in zip(tex, (a, r, g, b))]
    return pack(blend(src, bg, 5, 6))


def image(scene, triangles):
    origin = scene["origin"]
    colour = overlay_pixel(scene)
    pixels = [BACKGROUND] * (W * H)
    for tri in triangles:
        pos = [((x - origin[0]) / SCALE, H - (y - origin[1]) / SCALE) for x, y in tri]
        lo_j = max(0, int(min(q[1] for q in pos)) - 1)
        hi_j = min(H - 1, int(max(q[1] for q in pos)) + 1)
        lo_i = max(0, int(min(q[0] for q in pos)) - 1)
        hi_i = min(W - 1, int(max(q[0] for q in pos)) + 1)
        for j in range(lo_j, hi_j + 1):
            for i in range(lo_i, hi_i + 1):
                if covers(pos, (F(i), F(j))) is not None:
                    pixels[j * W + i] = colour
    return pixels


def generate():
    fl = lambda v: f"{float(v)!r}f"
    out = ["// Generated by tools/refs/gen_overlay_raster_reference.py; do not edit.",
           "// The scenes of the overlay pixel test, each image row 0 at the top.",
           "// clang-format off",
           f"constexpr uint32_t OVERLAY_RASTER_W = {W}, OVERLAY_RASTER_H = {H};",
           f"constexpr uint32_t OVERLAY_RASTER_BACKGROUND = 0x{BACKGROUND:08X}u;",
           f"constexpr float OVERLAY_RASTER_SCALE = {fl(SCALE)};",
           f"constexpr float OVERLAY_RASTER_GROUND = {fl(GROUND)};",
           f"constexpr uint32_t OVERLAY_RASTER_TEXTURE = 0x{TEXTURE:08X}u;"]
    entries = []
    for scene in SCENES:
        triangles = selected(scene)
        name = "OVERLAY_RASTER_RUNS_" + scene["name"]
        out.append(f"// {{count, pixel}} runs of the scene {scene['name']}, row after row.")
        out += genlib.pixel_run_lines(name, image(scene, triangles))
        entries.append("    {\"%s\", {%s, %s}, {%s, %s}, %s, {%s, %s}, 0x%Xu, {%s}, %du, %s, sizeof(%s) / sizeof(uint32_t)},"
                       % (scene["name"], fl(scene["eye"][0]), fl(scene["eye"][1]), fl(scene["centre"][0]),
                          fl(scene["centre"][1]), fl(scene["radius"]), fl(scene["origin"][0]), fl(scene["origin"][1]),
                          scene["flags"], ", ".join(str(c) for c in scene["colour"]), len(triangles), name, name))
    out.append("// name, camera, disc centre, radius, image origin, layer flags, colour (r, g, b, a),")
    out.append("// triangles under the disc, image runs.")
    out.append("const OverlayRasterScene OVERLAY_RASTER_SCENES[] = {")
    out += entries
    out += ["};", "// clang-format on"]
    return "\n".join(out) + "\n"


def check():
    bad = 0
    for scene in SCENES:
        triangles = selected(scene)
        pixels = image(scene, triangles)
        centre, radius, origin = scene["centre"], scene["radius"], scene["origin"]
        # No farther than the longest edge beyond the disc.
        longest = max(max(abs(t[k][0] - t[k - 1][0]), abs(t[k][1] - t[k - 1][1])) for t in triangles for k in range(3))
        reach2 = (radius + longest * F(1415, 1000)) ** 2
        for j in range(H):
            for i in range(W):
                x, y = origin[0] + SCALE * i, origin[1] + SCALE * (H - j)
                d2 = (x - centre[0]) ** 2 + (y - centre[1]) ** 2
                covered = pixels[j * W + i] != BACKGROUND
                bad += (d2 <= radius * radius and not covered) or (covered and d2 > reach2)
    # The refined chunk cuts its cells both ways.
    cells = {}
    for t in ground_triangles(SCENES[1]["eye"]):
        xs, ys = [v[0] for v in t], [v[1] for v in t]
        if max(xs) - min(xs) == 1 and max(ys) - min(ys) == 1 and min(xs) >= CHUNK_CELLS:
            a, h1, h2 = t
            cells.setdefault((h1[0] - h2[0]) * (h1[1] - h2[1]) > 0, 0)
            cells[(h1[0] - h2[0]) * (h1[1] - h2[1]) > 0] += 1
    if len(cells) != 2:
        bad += 1
        print("gen_overlay_raster_reference: the refined chunk's cells are cut one way only")
    print("gen_overlay_raster_reference: " + ("the images hold the discs" if not bad else f"{bad} pixels wrong"))
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--check"]:
        return check()
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
        f.write(generate())
    return 0


if __name__ == "__main__":
    sys.exit(main())
