#!/usr/bin/env python3
"""Generates engine/map/environment/envsky_raster_reference.inc: the image
that the sky's pixel test must see, computed here from the dome's shape and
the rules of Direct3D 9 (pixel (i, j) sampled at its centre, the integer
point (i, j); the viewport maps the view's -1..1 onto 0..W and 0..H), apart
from the client code.

The scene: the eleven-ring dome of radius 33941 around the origin (ring 0
on the plane z = 0 with 24 vertices at angles 2 pi j / 23, the last
repeating the first; the dome closed above it), one sky layer whose ramp is
one opaque colour and whose clouds are missing (transparent), no outer
dome and no sun; the camera at (0, 0, -100) (100 units above the ring's
plane; z grows downward) looking along +y with up (0, 0, -1), a vertical
field of view of 90 degrees and the aspect of the 160 x 120 screen; the
background 0xFF204060.

A pixel shows the sky when the ray through its centre meets the dome's
wall above ring 0: the ray's height where it crosses the polygon of ring 0
(in the horizontal plane) lies above z = 0. The rays that pass nearer than
REQUIRED_MARGIN pixels to the ring's edge would depend on rounding; the
scene keeps them all farther (checked here).

The second scene (FULL) looks along +x instead and shows what the first
leaves out:
- two skies cross-faded: the global record (ramp RAMP, weight 0.75, the
  heavier, so layer 0) and a region (ramp RAMP2, weight 0.25); the
  two-layer inner program gives ramp = 0.75 x RAMP + 0.25 x RAMP2 (both
  opaque; the missing clouds are transparent and leave the ramp alone);
- the outer dome: the same dome scaled by min(skyDomeScale, 0.95) x 0.5 +
  0.5 (DOME_SCALE 1 gives 0.975), its layer (white, alpha VEIL_ALPHA) in
  both skies; the haze constant is (1 / HAZE_DISTANCE^2, -HAZE_OFFSET), so
  the diffuse alpha is vertex red x 1e-8 + 0.5, which is 0.5 within 1e-8
  everywhere, and the diffuse colour the fog colour FOG. The two-layer
  outer program gives m = the layer premultiplied (colour VEIL_ALPHA x
  white, alpha VEIL_ALPHA) and colour lerp(0.5, m, FOG x m.a) (lerp(w, a,
  b) = w a + (1 - w) b), blended with frame blend 11 (source x 1 +
  destination x (1 - source alpha)) over the inner dome where a ray meets
  the outer dome above its own ring 0;
- the sun: the quad of the sky's rules for the sun direction (cos a, 0,
  sin a) at SUN_ANGLE and SUN_SIZE (u = -d, centre u x R, e1 along
  (u.y, -u.x, 0), e2 = u x e1, half size SUN_SIZE x 25000; triangles
  (0, 1, 2) and (2, 1, 3) of the corners o + e2 s - e1 s, o + e1 s + e2 s,
  o - e1 s - e2 s, o + e1 s - e2 s), projected through the camera and
  filled by the top-left rule with the opaque SUN colour. The sun is drawn
  with the ordinary depth test and writes its depth (a one-layer blend
  keeps depth writes), while the outer dome, held on the far plane, is
  drawn only where the depth is still the far plane's (material flag 4,
  depth equal): the sun shows unveiled in front of the outer layer.
The client normalises the sun's axes with a table-based reciprocal square
root (a few parts in a thousand): pixels whose centre lies within
SUN_MARGIN pixels of the sun's edges may show either side; a second image
(FULL_ALT) holds the other side's colour there.

Usage: gen_sky_raster_reference.py [--check]
"""
import math
import os
import sys
from fractions import Fraction as F

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "lib")]
import genlib
from gen_dx9_raster_reference import channels, covers, pack

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "engine", "map", "environment", "envsky_raster_reference.inc")

W, H = 160, 120
BACKGROUND = 0xFF204060
RAMP = 0xFF3366CC
RADIUS = 33941.0
EYE_HEIGHT = 100.0
FOV = math.pi / 2
REQUIRED_MARGIN = 0.05

LOOK = (0.0, 1.0)
FULL_LOOK = (1.0, 0.0)
RAMP2 = 0xFFCC6633
VEIL_ALPHA = 0x66
FOG = (0x20, 0xA0, 0x40)
DOME_SCALE = 1.0
HAZE_DISTANCE = 10000.0
HAZE_OFFSET = -0.5
SUN_ANGLE = 2.792527  # 160 degrees, as a float
SUN_SIZE = 0.12
SUN = 0xFFF0C050
SUN_MARGIN = 0.1


def ring(radius=RADIUS):
    return [(radius * math.cos(2 * math.pi * j / 23), radius * math.sin(2 * math.pi * j / 23)) for j in range(24)]


def crossing(dx, dy, radius=RADIUS):
    """The distance along the horizontal direction (dx, dy) from the centre
    to the ring's polygon."""
    pts = ring(radius)
    best = None
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        ex, ey = bx - ax, by - ay
        den = dx * ey - dy * ex
        if den == 0:
            continue
        t = (ax * ey - ay * ex) / den
        s = (ax * dy - ay * dx) / den
        if t > 0 and -1e-12 <= s <= 1 + 1e-12:
            best = t if best is None else min(best, t)
    return best


def pixel_ray(i, j, look):
    """The world direction through pixel centre (i, j) for a camera looking
    along the horizontal direction look, up (0, 0, -1)."""
    focal = (H / 2) / math.tan(FOV / 2)  # pixels per unit of view slope
    slope_x = (i - W / 2) / focal
    slope_y = (H / 2 - j) / focal  # up
    # Right of a left-handed look-at with up (0, 0, -1): up x forward.
    right = (look[1], -look[0])
    return (look[0] + slope_x * right[0], look[1] + slope_x * right[1], -slope_y), focal


def above_ring(i, j, look, radius):
    """Whether the ray through (i, j) meets the dome of ring radius `radius`
    above ring 0, and its distance from the edge in pixels."""
    (dx, dy, dz), focal = pixel_ray(i, j, look)
    t = crossing(dx, dy, radius)
    z = -EYE_HEIGHT + t * dz
    # The height above the ring over the distance, in view slope, times the
    # focal length.
    return z < 0, abs(z) / t * focal


def image():
    pixels = []
    nearest = float("inf")
    for j in range(H):
        for i in range(W):
            sky, margin = above_ring(i, j, LOOK, RADIUS)
            nearest = min(nearest, margin)
            pixels.append(RAMP if sky else BACKGROUND)
    assert nearest > REQUIRED_MARGIN, nearest
    return pixels


def sun_screen():
    """The sun's corners on the screen (x right, y down, pixels)."""
    a = SUN_ANGLE
    u = (-math.cos(a), 0.0, -math.sin(a))
    o = [c * RADIUS for c in u]
    q = (u[1], -u[0], 0.0)
    r = (u[1] * q[2] - u[2] * q[1], u[2] * q[0] - u[0] * q[2], u[0] * q[1] - u[1] * q[0])
    e1 = [c / math.sqrt(sum(x * x for x in q)) for c in q]
    e2 = [c / math.sqrt(sum(x * x for x in r)) for c in r]
    s = SUN_SIZE * 25000
    corners = [[o[k] + e2[k] * s - e1[k] * s for k in range(3)], [o[k] + e1[k] * s + e2[k] * s for k in range(3)],
               [o[k] - e1[k] * s - e2[k] * s for k in range(3)], [o[k] + e1[k] * s - e2[k] * s for k in range(3)]]
    focal = (H / 2) / math.tan(FOV / 2)
    look = FULL_LOOK
    right = (look[1], -look[0])
    out = []
    for p in corners:
        v = (p[0], p[1], p[2] + EYE_HEIGHT)
        ahead = v[0] * look[0] + v[1] * look[1]
        side = v[0] * right[0] + v[1] * right[1]
        up = -v[2]
        out.append((W / 2 + focal * side / ahead, H / 2 - focal * up / ahead))
    return out


def line_distance(p, a, b):
    ex, ey = b[0] - a[0], b[1] - a[1]
    return abs(ex * (p[1] - a[1]) - ey * (p[0] - a[0])) / math.hypot(ex, ey)


def full_images():
    """The FULL scene's image and its alternative near the sun's edges."""
    ramp = [0.75 * c0 + 0.25 * c1 for c0, c1 in zip(channels(RAMP)[1:], channels(RAMP2)[1:])]
    veil = VEIL_ALPHA / 255
    corners = sun_screen()
    tris = [(corners[0], corners[1], corners[2]), (corners[2], corners[1], corners[3])]
    outline = [(corners[0], corners[1]), (corners[1], corners[3]), (corners[3], corners[2]), (corners[2], corners[0])]
    pixels, alternative = [], []
    nearest = float("inf")
    sun_pixels = 0
    for j in range(H):
        for i in range(W):
            inner, m_inner = above_ring(i, j, FULL_LOOK, RADIUS)
            outer, m_outer = above_ring(i, j, FULL_LOOK, RADIUS * (min(DOME_SCALE, 0.95) * 0.5 + 0.5))
            nearest = min(nearest, m_inner, m_outer)
            p = (i, j)
            in_sun = any(covers([(F(x), F(y)) for x, y in t], (F(i), F(j))) is not None for t in tris)
            near_edge = min(line_distance(p, a, b) for a, b in outline) < SUN_MARGIN

            def colour(sun):
                c = [float(x) for x in channels(BACKGROUND)[1:]]
                if inner:
                    c = list(ramp)
                if sun:
                    c = [float(x) for x in channels(SUN)[1:]]
                elif outer:
                    haze = 1 / HAZE_DISTANCE ** 2 * 1 - HAZE_OFFSET  # at most, vertex red 1
                    assert abs(haze - 0.5) < 1e-7
                    source = [veil * (0.5 * 255 + 0.5 * f) for f in FOG]
                    c = [sc + x * (1 - veil) for sc, x in zip(source, c)]
                return pack([0xFF] + [int(math.floor(x + 0.5)) for x in c])

            pixels.append(colour(in_sun))
            alternative.append(colour(not in_sun) if near_edge else colour(in_sun))
            sun_pixels += in_sun
    assert nearest > REQUIRED_MARGIN, nearest
    assert sun_pixels > 50, sun_pixels
    return pixels, alternative


def runs_of(name, pixels):
    return ["// {count, pixel} runs of the image, row after row."] + genlib.pixel_run_lines(name, pixels)


def generate():
    out = ["// Generated by tools/refs/gen_sky_raster_reference.py; do not edit.",
           "// The image of the sky's pixel test, row 0 at the top.",
           "// clang-format off",
           f"constexpr uint32_t SKY_RASTER_W = {W}, SKY_RASTER_H = {H};",
           f"constexpr uint32_t SKY_RASTER_BACKGROUND = 0x{BACKGROUND:08X}u;",
           f"constexpr uint32_t SKY_RASTER_RAMP = 0x{RAMP:08X}u;",
           f"constexpr float SKY_RASTER_EYE_HEIGHT = {EYE_HEIGHT!r}f;",
           f"constexpr float SKY_RASTER_LOOK[2] = {{{LOOK[0]!r}f, {LOOK[1]!r}f}};",
           f"constexpr float SKY_RASTER_FULL_LOOK[2] = {{{FULL_LOOK[0]!r}f, {FULL_LOOK[1]!r}f}};",
           f"constexpr uint32_t SKY_RASTER_RAMP2 = 0x{RAMP2:08X}u;",
           f"constexpr uint8_t SKY_RASTER_FOG[3] = {{{FOG[0]}, {FOG[1]}, {FOG[2]}}};  // r, g, b",
           f"constexpr float SKY_RASTER_DOME_SCALE = {DOME_SCALE!r}f;",
           f"constexpr float SKY_RASTER_HAZE_DISTANCE = {HAZE_DISTANCE!r}f, SKY_RASTER_HAZE_OFFSET = {HAZE_OFFSET!r}f;",
           f"constexpr float SKY_RASTER_SUN_ANGLE = {SUN_ANGLE!r}f;",
           f"constexpr float SKY_RASTER_SUN_SIZE = {SUN_SIZE!r}f;"]
    full, alternative = full_images()
    out += runs_of("SKY_RASTER_RUNS", image())
    out += runs_of("SKY_RASTER_FULL_RUNS", full)
    out += runs_of("SKY_RASTER_FULL_ALT_RUNS", alternative)
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def main():
    return genlib.emit(OUT, generate(), "--check" in sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
