#!/usr/bin/python3
"""Makes game/alert/alertpictures.cpp: the alert and download windows'
placeholder pictures (splash, its East Asian variant, logo, background
pattern, two small icons), drawn here with Pillow, encoded as DXT1 blocks
and packed with the program's compressor by the host tool alertpack (built
by the native sanitizer build, tools/sanitize).

The pictures are program data of the client; any images of the same sizes
serve. Run this after changing them, then the client's tests.

Usage: make_alert_pictures.py [--pack <alertpack program>]
Needs Pillow (Debian python3-pil). Without --pack the tool is built in
build/sanitize.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "game", "alert", "alertpictures.cpp")


def splash(sky_top, sky_bottom, hills):
    image = Image.new("RGBA", (512, 128))
    draw = ImageDraw.Draw(image)
    for y in range(128):
        t = y / 127
        draw.line([(0, y), (511, y)], fill=tuple(
            int(sky_top[i] + (sky_bottom[i] - sky_top[i]) * t) for i in range(3)) + (255,))
    for k, (colour, base, amplitude, period) in enumerate(hills):
        points = [(x, base - amplitude * math.sin(x / period + k)) for x in range(0, 513, 8)]
        draw.polygon(points + [(512, 128), (0, 128)], fill=colour + (255,))
    draw.ellipse([400, 14, 440, 54], fill=(255, 240, 200, 255))
    return image


def logo():
    image = Image.new("RGBA", (128, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([2, 4, 125, 27], radius=8, fill=(40, 60, 110, 255))
    for i in range(6):
        x = 14 + i * 18
        draw.polygon([(x, 24), (x + 7, 8), (x + 14, 24)], fill=(230, 200, 90, 255))
    return image


def pattern():
    image = Image.new("RGBA", (32, 32))
    for y in range(32):
        for x in range(32):
            v = 200 + ((x + y) % 16 < 8) * 24 - ((x - y) % 32 < 2) * 30
            image.putpixel((x, y), (v, v - 6, v - 18, 255))
    return image


def icon(colour, cross):
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse([0, 0, 15, 15], fill=colour + (255,))
    if cross:
        draw.line([(4, 4), (11, 11)], fill=(255, 255, 255, 255), width=2)
        draw.line([(4, 11), (11, 4)], fill=(255, 255, 255, 255), width=2)
    else:
        draw.line([(3, 8), (6, 11), (12, 4)], fill=(255, 255, 255, 255), width=2)
    return image


PICTURES = [
    ("splash", splash((40, 70, 140), (170, 200, 235),
                      [((70, 90, 80), 100, 12, 40), ((40, 60, 50), 118, 8, 23)])),
    ("splash_local", splash((120, 40, 40), (240, 190, 140),
                            [((90, 60, 50), 96, 14, 33), ((50, 35, 30), 116, 9, 19)])),
    ("logo", logo()),
    ("pattern", pattern()),
    ("icon_ok", icon((40, 150, 60), False)),
    ("icon_error", icon((190, 40, 40), True)),
]


def to565(rgb):
    r, g, b = rgb
    return (r * 31 + 127) // 255 << 11 | (g * 63 + 127) // 255 << 5 | (b * 31 + 127) // 255


def from565(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def encode_block(texels):
    """texels: 16 RGBA tuples; alpha below 128 is transparent."""
    opaque = [t[:3] for t in texels if t[3] >= 128]
    transparent = len(opaque) < 16
    if not opaque:
        return bytes([0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF])
    luma = lambda c: c[0] * 299 + c[1] * 587 + c[2] * 114
    lo = to565(min(opaque, key=luma))
    hi = to565(max(opaque, key=luma))
    if transparent:
        c0, c1 = min(lo, hi), max(lo, hi)  # c0 <= c1: three colours and transparent
        a, b = from565(c0), from565(c1)
        palette = [a, b, tuple((a[i] + b[i] + 1) // 2 for i in range(3))]
    else:
        if hi == lo:
            c0, c1 = hi, lo
            palette = [from565(hi)]
        else:
            c0, c1 = max(lo, hi), min(lo, hi)  # c0 > c1: four colours
            a, b = from565(c0), from565(c1)
            palette = [a, b, tuple((2 * a[i] + b[i] + 1) // 3 for i in range(3)),
                       tuple((a[i] + 2 * b[i] + 1) // 3 for i in range(3))]
    rows = [0, 0, 0, 0]
    for i, t in enumerate(texels):
        if t[3] < 128:
            index = 3
        else:
            index = min(range(len(palette)),
                        key=lambda k: sum((palette[k][j] - t[j]) ** 2 for j in range(3)))
        rows[i // 4] |= index << (2 * (i % 4))
    return bytes([c0 & 255, c0 >> 8, c1 & 255, c1 >> 8] + rows)


def encode(image):
    width, height = image.size
    pixels = image.load()
    out = bytearray()
    for by in range(0, height, 4):
        for bx in range(0, width, 4):
            out += encode_block([pixels[bx + x, by + y] for y in range(4) for x in range(4)])
    return bytes(out)


def build_pack():
    build = os.path.join(ROOT, "build", "sanitize")
    subprocess.run(["cmake", "-S", os.path.join(ROOT, "tools", "sanitize"), "-B", build, "-G",
                    "Ninja"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "alertpack"], check=True)
    return os.path.join(build, "alertpack")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pack")
    args = parser.parse_args()
    pack = args.pack or build_pack()
    with tempfile.TemporaryDirectory() as folder:
        command = [pack, OUT, "tools/content/make_alert_pictures.py"]
        for name, image in PICTURES:
            path = os.path.join(folder, name + ".dxt1")
            with open(path, "wb") as f:
                f.write(encode(image))
            command += [name, str(image.size[0]), str(image.size[1]), path]
        subprocess.run(command, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
