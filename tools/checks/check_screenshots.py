#!/usr/bin/python3
"""Reads back with Pillow the screenshots that the UI test program
(game_ui_tests) saved into a folder, and compares them with the frame the
test captured.

Beside each screenshot <name>.jpg or <name>.bmp lies <name>.expect: a line
"width height 8 8 8 0 1", then the captured frame's RGBA bytes, row by row
from the top. A JPEG file must be a JPEG image of that width and height whose
pixels come within JPEG_PSNR_FLOOR decibels of the frame; a BMP file must be
an uncompressed 24-bit BMP (the header read here, apart from Pillow) of that
size whose pixels are exactly the frame's colours. The folder must hold at
least one screenshot of each kind.

Needs Pillow (Debian python3-pil); run with the system Python. Exit code 1
when a file differs or is missing.

Usage: check_screenshots.py <folder>
"""

import glob
import math
import os
import struct
import sys

from PIL import Image

JPEG_PSNR_FLOOR = 30.0


def read_expect(path):
    with open(path, 'rb') as f:
        data = f.read()
    line, rest = data.split(b'\n', 1)
    w, h, rb, gb, bb, ab, pages = (int(v) for v in line.split())
    assert (rb, gb, bb, ab, pages) == (8, 8, 8, 0, 1), path
    assert len(rest) == w * h * 4, path
    rgb = bytearray()
    for i in range(0, len(rest), 4):
        rgb += rest[i:i + 3]
    return w, h, bytes(rgb)


def bmp_header_problems(path, w, h):
    with open(path, 'rb') as f:
        head = f.read(54)
    if len(head) < 54 or head[:2] != b'BM':
        return ['not a BMP file']
    width, height, planes, bits, compression = struct.unpack_from('<iiHHI', head, 18)
    problems = []
    if (width, abs(height)) != (w, h):
        problems.append(f'header size {width} x {height}, expected {w} x {h}')
    if bits != 24:
        problems.append(f'{bits} bits per pixel, expected 24')
    if compression != 0:
        problems.append(f'compression {compression}, expected none')
    return problems


def psnr(expected, got):
    total = sum((a - b) ** 2 for a, b in zip(expected, got))
    if total == 0:
        return float('inf')
    return 10 * math.log10(255 * 255 * len(expected) / total)


def check(image_path, expect_path):
    w, h, rgb = read_expect(expect_path)
    problems = []
    kind = os.path.splitext(image_path)[1].lower()
    if kind == '.bmp':
        problems += bmp_header_problems(image_path, w, h)
    with Image.open(image_path) as image:
        image.load()
        wanted_format = 'BMP' if kind == '.bmp' else 'JPEG'
        if image.format != wanted_format:
            problems.append(f'Pillow reads it as {image.format}, expected {wanted_format}')
        if image.size != (w, h):
            problems.append(f'Pillow reads {image.size[0]} x {image.size[1]}, expected {w} x {h}')
            return problems
        got = image.convert('RGB').tobytes()
    if kind == '.bmp':
        if image.mode != 'RGB':
            problems.append(f'mode {image.mode}, expected RGB')
        wrong = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != got[i:i + 3])
        if wrong:
            problems.append(f'{wrong} of {w * h} pixels differ')
    else:
        quality = psnr(rgb, got)
        if quality < JPEG_PSNR_FLOOR:
            problems.append(f'PSNR {quality:.1f} dB below {JPEG_PSNR_FLOOR} dB')
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    failed = False
    seen = {'.jpg': 0, '.bmp': 0}
    for expect_path in sorted(glob.glob(os.path.join(folder, '**', '*.expect'), recursive=True)):
        stem = expect_path[:-len('.expect')]
        images = [stem + ext for ext in ('.jpg', '.bmp') if os.path.exists(stem + ext)]
        if len(images) != 1:
            print(f'{expect_path}: expected one screenshot beside it, found {len(images)}')
            failed = True
            continue
        image_path = images[0]
        seen[os.path.splitext(image_path)[1]] += 1
        problems = check(image_path, expect_path)
        print(f'{image_path}: {"; ".join(problems) if problems else "ok"}')
        failed |= bool(problems)
    for ext, count in seen.items():
        if not count:
            print(f'{folder}: no {ext} screenshot to check')
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
