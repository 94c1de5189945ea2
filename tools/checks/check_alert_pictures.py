#!/usr/bin/python3
"""Reads the alert window's embedded pictures back with Pillow.

The test program game_alert_tests writes, for every embedded picture, a
file <folder>/picture<N>.bin: u32 width, u32 height, the DXT1 blocks the
program carries, then the picture as the program decodes it (width x height
ARGB words, little-endian). Here Pillow decodes the same blocks (wrapped in
a DDS header) on its own, and every pixel must agree: transparent where
Pillow's is transparent, else within 1 level per channel (Pillow rounds its
mixes down, the program to the nearest).

Usage: check_alert_pictures.py <folder>
Needs Pillow (Debian python3-pil).
"""
import glob
import io
import os
import struct
import sys

from PIL import Image


def dds(width, height, blocks):
    header = struct.pack("<4sIIIIIII44s", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000,
                         height, width, len(blocks), 0, 1, b"\0" * 44)
    pixel_format = struct.pack("<II4sIIIII", 32, 0x4, b"DXT1", 0, 0, 0, 0, 0)
    caps = struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    return header + pixel_format + caps + blocks


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack_from("<II", data)
    block_bytes = width * height // 2
    blocks = data[8:8 + block_bytes]
    decoded = struct.unpack_from("<%dI" % (width * height), data, 8 + block_bytes)
    image = Image.open(io.BytesIO(dds(width, height, blocks))).convert("RGBA")
    if image.size != (width, height):
        return ["%s: Pillow reads %s, not %dx%d" % (path, image.size, width, height)]
    problems = []
    worst = 0
    transparent = 0
    for i, (r, g, b, a) in enumerate(image.getdata()):
        argb = decoded[i]
        ours = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24)
        where = "%s: pixel (%d, %d)" % (os.path.basename(path), i % width, i // width)
        if a == 0 or ours[3] == 0:
            if a != ours[3]:
                problems.append("%s: alpha %d, Pillow %d" % (where, ours[3], a))
            transparent += 1
            continue
        diff = max(abs(ours[0] - r), abs(ours[1] - g), abs(ours[2] - b))
        worst = max(worst, diff)
        if diff > 1 or ours[3] != 255:
            problems.append("%s: %s, Pillow %s" % (where, ours, (r, g, b, a)))
        if len(problems) > 10:
            break
    print("%s: %dx%d, %d transparent, largest difference %d" % (
        os.path.basename(path), width, height, transparent, worst))
    return problems


def main():
    files = sorted(glob.glob(os.path.join(sys.argv[1], "picture*.bin")))
    if not files:
        print("no pictures in %s" % sys.argv[1])
        return 1
    problems = []
    for path in files:
        problems += check(path)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
