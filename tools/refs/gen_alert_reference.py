#!/usr/bin/env python3
"""Generates game/alert/alertctl_reference.inc: known answers for the alert
window's painter and its DXT1 decoder, computed here with the standard
library alone, from the rules below and apart from the client code.

Surfaces are 24-bit (blue, green, red), rows top-down. Each case starts
from a surface whose byte i is (i * 7 + (i >> 5) * 13 + seed) & 255 and
paints its controls in order; no text is drawn (the painter is given no
window), so the expected pixels are the whole surface.

- Blend of a colour with alpha a over a channel: (s a + d (255 - a) + 128)
  // 255, for every pixel of the rectangle cut to the surface.
- Fill: the blend over its rectangle.
- Button (only when at least 2 x 2): the default-marked one (0x20) gets a
  1-pixel black frame (top and bottom rows, then the sides between them)
  and is inset by 1; the face over the rest; edge e = 2 when pressed (0x40)
  and not default-marked, else 1; the light edge (face + 64, or face - 64
  when pressed, each channel kept in 0..255) over the top e rows and then
  the left e columns below them; the dark edge (face - 64) over the bottom e
  rows and then the right e columns above them. A focused (0x80) button
  wider and taller than 8 gets black dots inset by 4 from its rectangle:
  the edge pixels whose (x - left) + (y - top) is even.
- Progress bar: the colour over width * min(value, 4096) >> 12 columns.
- Percent bar: a 2-pixel frame (top and bottom 2 rows, then the sides
  between them); the bar from 2 inside the left edge over
  (min(value, 100) * (width - 4) + 50) // 100 columns, 2 rows inside top
  and bottom.
- Pattern: colour (x - left) % count at column x, blended.
- Frame: 2-pixel border as the percent bar's.
- Picture: the decoded DXT1 picture tiled from the rectangle's corner;
  transparent texels keep the surface, others replace it; the multiplying
  picture gives (d * s + 127) // 255.
- Light sweep with half width h and value v over a rectangle of width w:
  centre c = left - h + v % (w + 2h); a pixel at distance d < h whose three
  channels all lie within [low, high] gets add * (h - d) // h added to each
  channel, capped at 255.
- DXT1 block: colours c0, c1 (5:6:5, little-endian), each channel expanded
  by repeating its top bits; when c0 > c1 the third and fourth colours are
  (2a + b + 1) // 3 and (a + 2b + 1) // 3, else (a + b + 1) // 2 and
  transparent; 2-bit indices, row byte 4 + y, bits 2x.

Usage: gen_alert_reference.py [--check]
With --check the file is compared instead of written; exit code 1 when it
differs.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "game", "alert", "alertctl_reference.inc")

# Control kinds, as the test's factory knows them.
FILL, BUTTON, PROGRESS, PERCENT, PATTERN, FRAME, PICTURE, MULPICTURE, SWEEP = range(9)
KIND_NAMES = ["ALERT_REF_FILL", "ALERT_REF_BUTTON", "ALERT_REF_PROGRESS", "ALERT_REF_PERCENT",
              "ALERT_REF_PATTERN", "ALERT_REF_FRAME", "ALERT_REF_PICTURE",
              "ALERT_REF_MULPICTURE", "ALERT_REF_SWEEP"]


def channel(argb, shift):
    return (argb >> shift) & 255


class Surface:
    def __init__(self, width, height, seed):
        self.w, self.h = width, height
        self.b = bytearray(((i * 7 + (i >> 5) * 13 + seed) & 255)
                           for i in range(width * height * 3))

    def get(self, x, y):
        i = (y * self.w + x) * 3
        return self.b[i:i + 3]

    def put(self, x, y, bgr):
        i = (y * self.w + x) * 3
        self.b[i:i + 3] = bytes(bgr)

    def blend(self, l, t, r, b, argb):
        a = argb >> 24
        src = [channel(argb, 0), channel(argb, 8), channel(argb, 16)]
        for y in range(max(t, 0), min(b, self.h)):
            for x in range(max(l, 0), min(r, self.w)):
                d = self.get(x, y)
                self.put(x, y, [(src[c] * a + d[c] * (255 - a) + 128) // 255 for c in range(3)])


def shade(argb, delta):
    out = argb & 0xFF000000
    for shift in (0, 8, 16):
        out |= min(255, max(0, channel(argb, shift) + delta)) << shift
    return out


def dots(s, l, t, r, b):
    if l >= r or t >= b:
        return
    edge = set()
    for x in range(l, r):
        edge.add((x, t))
        edge.add((x, b - 1))
    for y in range(t, b):
        edge.add((l, y))
        edge.add((r - 1, y))
    for x, y in edge:
        if 0 <= x < s.w and 0 <= y < s.h and ((x - l) + (y - t)) % 2 == 0:
            s.put(x, y, [0, 0, 0])


def border(s, l, t, r, b, width, argb):
    s.blend(l, t, r, t + width, argb)
    s.blend(l, b - width, r, b, argb)
    s.blend(l, t + width, l + width, b - width, argb)
    s.blend(r - width, t + width, r, b - width, argb)


def paint_button(s, rect, flags, face):
    L, T, R, B = rect
    if R - L < 2 or B - T < 2:
        return
    l, t, r, b = rect
    pressed = bool(flags & 0x40)
    marked = bool(flags & 0x20)
    if marked:
        border(s, l, t, r, b, 1, 0xFF000000)
        l, t, r, b = l + 1, t + 1, r - 1, b - 1
    e = 2 if pressed and not marked else 1
    light = shade(face, -64 if pressed else 64)
    dark = shade(face, -64)
    s.blend(l, t, r, b, face)
    s.blend(l, t, r, t + e, light)
    s.blend(l, t + e, l + e, b, light)
    s.blend(l, b - e, r, b, dark)
    s.blend(r - e, t, r, b - e, dark)
    if flags & 0x80 and R - L > 8 and B - T > 8:
        dots(s, L + 4, T + 4, R - 4, B - 4)


def expand565(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return [(b << 3) | (b >> 2), (g << 2) | (g >> 4), (r << 3) | (r >> 2)]  # b, g, r


def dxt1_block(block):
    """16 texels (b, g, r, alpha) of one block, row by row."""
    c0 = block[0] | block[1] << 8
    c1 = block[2] | block[3] << 8
    a, b = expand565(c0), expand565(c1)
    colours = [a + [255], b + [255]]
    if c0 > c1:
        colours.append([(2 * a[i] + b[i] + 1) // 3 for i in range(3)] + [255])
        colours.append([(a[i] + 2 * b[i] + 1) // 3 for i in range(3)] + [255])
    else:
        colours.append([(a[i] + b[i] + 1) // 2 for i in range(3)] + [255])
        colours.append([0, 0, 0, 0])
    return [colours[(block[4 + y] >> (2 * x)) & 3] for y in range(4) for x in range(4)]


def dxt1_picture(width, height, blocks):
    texels = [[None] * width for _ in range(height)]
    bw = width // 4
    for by in range(height // 4):
        for bx in range(bw):
            i = (by * bw + bx) * 8
            block = dxt1_block(blocks[i:i + 8])
            for y in range(4):
                for x in range(4):
                    texels[by * 4 + y][bx * 4 + x] = block[y * 4 + x]
    return texels


def paint(s, control):
    kind, rect, flags, a, b, c, value, extra = control
    l, t, r, bottom = rect
    w = r - l
    if kind == FILL:
        s.blend(l, t, r, bottom, a)
    elif kind == BUTTON:
        paint_button(s, rect, flags, a)
    elif kind == PROGRESS:
        s.blend(l, t, l + ((w * min(value, 4096)) >> 12), bottom, a)
    elif kind == PERCENT:
        border(s, l, t, r, bottom, 2, a)
        bar = (min(value, 100) * (w - 4) + 50) // 100
        s.blend(l + 2, t + 2, l + 2 + bar, bottom - 2, b)
    elif kind == PATTERN:
        for y in range(max(t, 0), min(bottom, s.h)):
            for x in range(max(l, 0), min(r, s.w)):
                s.blend(x, y, x + 1, y + 1, extra[(x - l) % len(extra)])
    elif kind == FRAME:
        border(s, l, t, r, bottom, 2, a)
    elif kind in (PICTURE, MULPICTURE):
        pw, ph, blocks = extra
        texels = dxt1_picture(pw, ph, blocks)
        for y in range(max(t, 0), min(bottom, s.h)):
            for x in range(max(l, 0), min(r, s.w)):
                texel = texels[(y - t) % ph][(x - l) % pw]
                if texel[3] == 0:
                    continue
                d = s.get(x, y)
                if kind == MULPICTURE:
                    s.put(x, y, [(d[i] * texel[i] + 127) // 255 for i in range(3)])
                else:
                    s.put(x, y, texel[:3])
    elif kind == SWEEP:
        h = extra
        centre = l - h + value % (w + 2 * h)
        for y in range(max(t, 0), min(bottom, s.h)):
            for x in range(max(l, 0), min(r, s.w)):
                d = abs(x - centre)
                if d >= h:
                    continue
                p = s.get(x, y)
                if all(channel(a, 8 * i) <= p[i] <= channel(b, 8 * i) for i in range(3)):
                    s.put(x, y, [min(255, p[i] + channel(c, 8 * i) * (h - d) // h)
                                 for i in range(3)])


def block(c0, c1, rows):
    return bytes([c0 & 255, c0 >> 8, c1 & 255, c1 >> 8] + rows)


# DXT1 blocks: four-colour, three-colour with transparent texels, equal
# colours (three-colour mode), extremes.
BLOCKS = [
    ("four colours, every index", block(0xF800, 0x001F, [0xE4, 0x1B, 0x4E, 0xB1])),
    ("four colours, mixed channels", block(0x7BEF, 0x2945, [0x00, 0x55, 0xAA, 0xFF])),
    ("three colours and transparent", block(0x07E0, 0xF81F, [0xE4, 0xFF, 0x1B, 0x39])),
    ("equal colours take the three-colour mode", block(0x1234, 0x1234, [0xC6, 0x6C, 0x93, 0x39])),
    ("white over black", block(0xFFFF, 0x0000, [0x1B, 0x1B, 0xE4, 0xE4])),
    ("odd rounding", block(0x0841, 0x0000, [0xAA, 0xFF, 0x55, 0x00])),
]

# An 8 x 4 picture (two blocks) for the tiling cases: one opaque block and
# one with transparent texels.
PICTURE_BLOCKS = BLOCKS[1][1] + BLOCKS[2][1]
PIC = (8, 4, PICTURE_BLOCKS)

FACE = 0xFFECE9D8


def ctl(kind, rect, flags=0, a=0, b=0, c=0, value=0, extra=None):
    return (kind, rect, flags, a, b, c, value, extra)


CASES = [
    ("opaque, half and clear fills, cut to the surface", 24, 16, 3,
     [ctl(FILL, (2, 2, 10, 8), a=0xFF102030), ctl(FILL, (6, 4, 30, 20), a=0x80F0E0D0),
      ctl(FILL, (-4, -4, 4, 4), a=0x00FFFFFF), ctl(FILL, (0, 10, 24, 16), a=0x01FF00FF)]),
    ("a button", 40, 24, 5, [ctl(BUTTON, (4, 3, 36, 21), a=FACE)]),
    ("a pressed button", 40, 24, 5, [ctl(BUTTON, (4, 3, 36, 21), 0x40, a=FACE)]),
    ("the default button", 40, 24, 5, [ctl(BUTTON, (4, 3, 36, 21), 0x20, a=FACE)]),
    ("the pressed default button", 40, 24, 5, [ctl(BUTTON, (4, 3, 36, 21), 0x60, a=FACE)]),
    ("a focused default button", 40, 24, 9, [ctl(BUTTON, (4, 3, 36, 21), 0xA0, a=FACE)]),
    ("a focused button of 9 x 9 gets the dots, 8 x 8 not", 40, 24, 9,
     [ctl(BUTTON, (2, 2, 11, 11), 0x80, a=FACE), ctl(BUTTON, (20, 2, 28, 10), 0x80, a=FACE)]),
    ("buttons below 2 x 2 draw nothing", 16, 8, 1,
     [ctl(BUTTON, (2, 2, 3, 6), 0xE0, a=FACE), ctl(BUTTON, (6, 2, 10, 3), 0xE0, a=FACE)]),
    ("a light face saturates, a dark one floors", 40, 24, 2,
     [ctl(BUTTON, (2, 2, 18, 20), 0, a=0xFFF0C020), ctl(BUTTON, (20, 2, 38, 20), 0x40, a=0xFF203040)]),
    ("a half transparent face", 24, 16, 7, [ctl(BUTTON, (2, 2, 22, 14), 0x20, a=0x80808080)]),
    ("progress bars at 0, 1, half, full and above full", 48, 20, 4,
     [ctl(PROGRESS, (0, 0, 48, 4), a=0xFF00FF00, value=0),
      ctl(PROGRESS, (0, 4, 48, 8), a=0xFF00FF00, value=1),
      ctl(PROGRESS, (0, 8, 48, 12), a=0xFF00FF00, value=2048),
      ctl(PROGRESS, (0, 12, 45, 16), a=0xC000FF00, value=4096),
      ctl(PROGRESS, (3, 16, 40, 20), a=0xFF0000FF, value=70000)]),
    ("percent bars at 0, 37, 100 and above", 60, 40, 6,
     [ctl(PERCENT, (0, 0, 60, 10), a=0xFF000000, b=0xFF3366CC, value=0),
      ctl(PERCENT, (0, 10, 57, 20), a=0xFF000000, b=0xFF3366CC, value=37),
      ctl(PERCENT, (0, 20, 60, 30), a=0x80FFFFFF, b=0xFF3366CC, value=100),
      ctl(PERCENT, (5, 30, 50, 40), a=0xFF000000, b=0x803366CC, value=250)]),
    ("a pattern of three colours and a frame", 32, 20, 8,
     [ctl(PATTERN, (1, 1, 31, 19), extra=[0xFF112233, 0x80445566, 0xFFFFFFFF]),
      ctl(FRAME, (4, 4, 28, 16), a=0xFF0000FF), ctl(FRAME, (10, 7, 22, 13), a=0x40FF0000)]),
    ("a picture tiled over a larger rectangle", 32, 16, 10,
     [ctl(PICTURE, (3, 2, 30, 15), extra=PIC)]),
    ("a picture cut by the surface's edge", 16, 8, 11,
     [ctl(PICTURE, (-3, -2, 14, 9), extra=PIC)]),
    ("a multiplying picture", 32, 16, 12, [ctl(MULPICTURE, (2, 1, 27, 14), extra=PIC)]),
    ("a light sweep only on the picture's pixels in its range", 40, 12, 13,
     [ctl(PICTURE, (0, 0, 40, 12), extra=PIC),
      ctl(SWEEP, (0, 0, 40, 12), a=0xFF000000, b=0xFF80FFFF, c=0xFF406080, value=20, extra=8)]),
    ("a light sweep entering at the left", 40, 8, 14,
     [ctl(SWEEP, (2, 0, 38, 8), a=0xFF000000, b=0xFFFFFFFF, c=0xFF302010, value=5, extra=6)]),
    ("a light sweep wrapping past the right edge", 40, 8, 15,
     [ctl(SWEEP, (2, 0, 38, 8), a=0xFF202020, b=0xFFC0C0C0, c=0xFF0080FF, value=48 + 45,
          extra=6)]),
]


def c_bytes(data, indent="        "):
    lines = []
    for i in range(0, len(data), 16):
        lines.append(indent + ", ".join("0x%02X" % x for x in data[i:i + 16]) + ",")
    return "\n".join(lines)


def generate():
    out = []
    out.append("// Generated by tools/refs/gen_alert_reference.py; do not edit.")
    out.append("// Known answers for the alert painter and its DXT1 decoder.")
    out.append("")
    out.append("const AlertRefBlock ALERT_REF_BLOCKS[] = {")
    for name, data in BLOCKS:
        texels = dxt1_block(data)
        argb = [t[3] << 24 | t[2] << 16 | t[1] << 8 | t[0] for t in texels]
        out.append("    {\"%s\", {%s},\n     {%s}}," % (
            name, ", ".join("0x%02X" % x for x in data),
            ", ".join("0x%08X" % v for v in argb)))
    out.append("};")
    out.append("")
    out.append("const uint8_t ALERT_REF_PICTURE_BLOCKS[] = {")
    out.append(c_bytes(PICTURE_BLOCKS, "    "))
    out.append("};")
    out.append("")
    for index, (name, width, height, seed, controls) in enumerate(CASES):
        for k, control in enumerate(controls):
            if control[0] == PATTERN:
                out.append("const uint32_t ALERT_REF_PATTERN_%d_%d[] = {%s};" % (
                    index, k, ", ".join("0x%08X" % v for v in control[7])))
        out.append("const AlertRefControl ALERT_REF_CONTROLS_%d[] = {" % index)
        for k, (kind, rect, flags, a, b, c, value, extra) in enumerate(controls):
            if kind == PATTERN:
                ext = "ALERT_REF_PATTERN_%d_%d, %d" % (index, k, len(extra))
            elif kind == SWEEP:
                ext = "nullptr, %d" % extra
            else:
                ext = "nullptr, 0"
            out.append("    {%s, {%d, %d, %d, %d}, 0x%X, 0x%08X, 0x%08X, 0x%08X, %d, %s}," % (
                KIND_NAMES[kind], rect[0], rect[1], rect[2], rect[3], flags, a, b, c, value, ext))
        out.append("};")
        s = Surface(width, height, seed)
        for control in controls:
            paint(s, control)
        out.append("const uint8_t ALERT_REF_PIXELS_%d[] = {" % index)
        out.append(c_bytes(s.b, "    "))
        out.append("};")
        out.append("")
    out.append("const AlertRefCase ALERT_REF_CASES[] = {")
    for index, (name, width, height, seed, controls) in enumerate(CASES):
        out.append("    {\"%s\", %d, %d, %d, ALERT_REF_CONTROLS_%d, %d, ALERT_REF_PIXELS_%d}," % (
            name, width, height, seed, index, len(controls), index))
    out.append("};")
    return "\n".join(out) + "\n"


def main():
    text = generate()
    if "--check" in sys.argv[1:]:
        with open(OUT) as f:
            if f.read() != text:
                print("%s is not what %s makes; run it" % (OUT, sys.argv[0]))
                return 1
        return 0
    with open(OUT, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
