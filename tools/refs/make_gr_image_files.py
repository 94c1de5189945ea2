#!/usr/bin/python3
"""Makes the image files of engine/gr/testdata that the graphics layer's
image tests decode: a paletted BMP written by Pillow, and a paletted TGA whose
32-bit colour map holds one entry with alpha below 255 (a form this Pillow
neither writes nor reads; made here from the published layout). Beside each
file <name>.<ext> goes <name>.rgba, rows top to bottom: for the BMP file the
RGBA bytes Pillow decodes from it, for the TGA file the colour map's entries
of its indices.

Needs Pillow (Debian python3-pil); run with the system Python. The outputs
are committed; nothing runs this at build time.

Usage: make_gr_image_files.py [output folder]
"""

import os
import struct
import sys

from PIL import Image

WIDTH, HEIGHT = 8, 4


def palette_rgba():
    out = []
    for i in range(256):
        out.append((i, 255 - i, (i * 7) & 255, 128 if i == 3 else 255))
    return out


def indices():
    return [(x * 3 + y) % 6 for y in range(HEIGHT) for x in range(WIDTH)]


def write_rgba(path, image):
    with open(path, 'wb') as f:
        f.write(image.convert('RGBA').tobytes())


def make_bmp(folder):
    image = Image.new('P', (WIDTH, HEIGHT))
    flat = []
    for r, g, b, _ in palette_rgba():
        flat += [r, g, b]
    image.putpalette(flat)
    image.putdata(indices())
    path = os.path.join(folder, 'image_p8.bmp')
    image.save(path)
    write_rgba(os.path.join(folder, 'image_p8.rgba'), Image.open(path))


def make_tga(folder):
    # Type 1 (colour-mapped, uncompressed), map of 256 entries of 32 bits
    # (B, G, R, A), 8 bits a pixel, rows stored top-down (descriptor 0x28:
    # 8 alpha bits, origin at the top left).
    header = struct.pack('<BBBHHBHHHHBB', 0, 1, 1, 0, 256, 32, 0, 0, WIDTH, HEIGHT, 8, 0x28)
    colour_map = b''.join(struct.pack('<BBBB', b, g, r, a) for r, g, b, a in palette_rgba())
    pixels = bytes(indices())
    path = os.path.join(folder, 'image_p8_alpha.tga')
    with open(path, 'wb') as f:
        f.write(header + colour_map + pixels)
    with open(os.path.join(folder, 'image_p8_alpha.rgba'), 'wb') as f:
        f.write(b''.join(bytes(palette_rgba()[i]) for i in indices()))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', '..', 'engine', 'gr', 'testdata')
    os.makedirs(folder, exist_ok=True)
    make_bmp(folder)
    make_tga(folder)


if __name__ == '__main__':
    main()
