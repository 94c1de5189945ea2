#!/usr/bin/python3
"""Reads back the files the image library's writers wrote (the test program
engine_gr_img_tests puts them into a folder) with Pillow and with
ImageMagick's convert, and compares their pixels with what was written.

Each file <name>.<ext> has beside it <name>.expect: a line "width height
red-bits green-bits blue-bits alpha-bits pages", then the RGBA bytes of each
page. Channels are compared at the precision the file stores (alpha only
when alpha-bits is not 0). A JPEG file is compared by its PSNR against the
pixels, which must reach JPEG_PSNR_FLOOR decibels.

DCX files are read by convert only (Pillow's DCX reader keeps page 0's mode
on later pages). This ImageMagick places a TGA file's first stored row at the
top whatever the descriptor says, so its TGA rows are compared in reverse; it
refuses indexed PSD files, and takes the fourth channel of a PSD file without
layer information for an extra channel, so there only its colour is compared.

Needs ImageMagick (/usr/bin/convert) and Pillow (Debian python3-pil); run
with the system Python. Exit code 1 when any file differs.

Usage: check_img_writes.py <folder>
"""

import glob
import io
import math
import os
import subprocess
import sys

from PIL import Image

CONVERT = '/usr/bin/convert'
# Wine's encoder, which may not honour the quality asked for, reaches about
# 32.8 dB on the test's image.
JPEG_PSNR_FLOOR = 30.0


def read_expect(path):
    with open(path, 'rb') as f:
        data = f.read()
    line, rest = data.split(b'\n', 1)
    w, h, rb, gb, bb, ab, pages = (int(v) for v in line.split())
    sizes, at, out = [], 0, []
    for k in range(pages):
        pw, ph = max(1, w >> k), max(1, h >> k)
        out.append((pw, ph, rest[at:at + pw * ph * 4]))
        at += pw * ph * 4
    assert at == len(rest), path
    return (rb, gb, bb, ab), out


def magick_page(path, k, multi):
    source = f'{path}[{k}]' if multi else path
    return subprocess.run([CONVERT, source, '-depth', '8', 'rgba:-'], check=True,
                          capture_output=True).stdout


def mismatches(expected, got, bits):
    bad = 0
    for i in range(0, len(expected), 4):
        for c in range(4):
            if bits[c]:
                top = (1 << bits[c]) - 1
                if (expected[i + c] * top + 127) // 255 != (got[i + c] * top + 127) // 255:
                    bad += 1
                    break
    return bad


def psnr(expected, got):
    total = 0
    count = 0
    for i in range(0, len(expected), 4):
        for c in range(3):
            d = expected[i + c] - got[i + c]
            total += d * d
            count += 1
    mse = total / count
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main(argv):
    folder = argv[0]
    failures = 0
    checked = 0
    for expect in sorted(glob.glob(os.path.join(folder, '*.expect'))):
        stem = expect[:-len('.expect')]
        files = [p for p in glob.glob(stem + '.*') if not p.endswith('.expect')]
        if len(files) != 1:
            print(f'{expect}: no file beside it')
            failures += 1
            continue
        path = files[0]
        ext = os.path.splitext(path)[1]
        bits, pages = read_expect(expect)
        readers = []
        if ext != '.dcx':
            readers.append(('Pillow', lambda k: Image.open(path).convert('RGBA').tobytes()))
        # This ImageMagick refuses indexed PSD files (its own too).
        if not (ext == '.psd' and os.path.basename(stem).endswith('p8')):
            readers.append(('convert', lambda k: magick_page(path, k, ext == '.dcx')))
        for name, read in readers:
            for k, (w, h, want) in enumerate(pages):
                got = read(k)
                if ext == '.tga' and name == 'convert' and not open(path, 'rb').read()[17] & 0x20:
                    line = w * 4
                    got = b''.join(got[y * line:(y + 1) * line] for y in reversed(range(h)))
                checked += 1
                if len(got) < len(want):
                    print(f'{path} page {k}: {name} decodes {len(got)} bytes, not {len(want)}')
                    failures += 1
                    continue
                got = got[:len(want)]
                if ext == '.jpg':
                    value = psnr(want, got)
                    if value < JPEG_PSNR_FLOOR:
                        print(f'{path}: {name} PSNR {value:.1f} dB below {JPEG_PSNR_FLOOR}')
                        failures += 1
                    continue
                compared = bits
                if ext == '.psd' and name == 'convert' and bits[3]:
                    # This ImageMagick reads a fourth channel as alpha only
                    # when layer information says so; it reads the colour.
                    compared = (bits[0], bits[1], bits[2], 0)
                bad = mismatches(want, got, compared)
                if bad:
                    print(f'{path} page {k}: {name} differs in {bad} pixels')
                    failures += 1
    print(f'{checked} reads, {failures} failures')
    if checked == 0:
        print('no files: the test program did not write them')
        return 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
