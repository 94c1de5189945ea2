#!/usr/bin/python3
"""Makes the block-format test images of engine/gr/img/testdata: DDS files
written by ImageMagick from its built-in images, and beside each the pixels
that Pillow decodes from the same blocks.

For every image and compression (DXT1, DXT5; this ImageMagick writes DXT3
requests as DXT5, so DXT3 is not among them):
    <name>_<fmt>.dds     ImageMagick's file, with mip maps where the size is
                         a power of two
    <name>_<fmt>.pillow  Pillow's RGBA bytes (R, G, B, A per pixel, rows top
                         to bottom) of each level in turn; levels after the
                         first are decoded by giving Pillow a one-level DDS
                         made of that level's blocks
Pillow and ImageMagick decode by the published rules (truncated thirds, four
colours in every DXT5 colour block, transparent black at DXT1 index 3); the
library's test compares on the blocks where the rules agree.

Needs ImageMagick (/usr/bin/convert) and Pillow (Debian python3-pil); run
with the system Python. The outputs are committed; nothing runs this at
build time.

Usage: make_img_test_images.py [output folder]
"""

import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

CONVERT = '/usr/bin/convert'

# name, ImageMagick arguments making a PNG (with an alpha channel).
IMAGES = [
    # 70 x 46: partial blocks on the right and at the bottom; one level.
    ('rose', ['rose:', '-alpha', 'set', '-channel', 'A', '-fx', '0.2+0.8*i/w', '+channel']),
    ('logo', ['logo:', '-resize', '32x32!', '-transparent', 'white']),
    ('wizard', ['wizard:', '-resize', '32x32!', '-fuzz', '8%', '-transparent', 'white']),
    ('granite', ['granite:', '-resize', '32x32!', '-alpha', 'set', '-channel', 'A', '-fx',
                 '0.6+0.4*u.r', '+channel']),
    ('plasma', ['-seed', '4711', '-size', '32x32', 'plasma:fractal', '-alpha', 'set', '-channel',
                'A', '-fx', 'j/h', '+channel']),
]
FORMATS = ['dxt1', 'dxt5']


def dds_levels(data):
    """(fourcc, [(width, height, block bytes)])."""
    assert data[:4] == b'DDS '
    height, width = struct.unpack('<2I', data[12:20])
    mips = struct.unpack('<I', data[28:32])[0] or 1
    fourcc = data[84:88]
    block = 8 if fourcc == b'DXT1' else 16
    levels, offset = [], 128
    w, h = width, height
    for _ in range(mips):
        size = ((w + 3) // 4) * ((h + 3) // 4) * block
        levels.append((w, h, data[offset:offset + size]))
        offset += size
        w, h = max(1, w // 2), max(1, h // 2)
    return fourcc, levels


def one_level_dds(template, width, height, blocks):
    header = bytearray(template[:128])
    struct.pack_into('<2I', header, 12, height, width)
    struct.pack_into('<I', header, 20, len(blocks))
    struct.pack_into('<I', header, 28, 1)
    return bytes(header) + blocks


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = argv[0] if argv else os.path.join(root, 'engine', 'gr', 'img', 'testdata')
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, args in IMAGES:
            png = os.path.join(tmp, name + '.png')
            subprocess.run([CONVERT] + args + [png], check=True)
            for fmt in FORMATS:
                dds = os.path.join(out, '%s_%s.dds' % (name, fmt))
                subprocess.run([CONVERT, png, '-define', 'dds:compression=' + fmt, '-define',
                                'dds:mipmaps=8', dds], check=True)
                data = open(dds, 'rb').read()
                fourcc, levels = dds_levels(data)
                assert fourcc == fmt.upper().encode(), (dds, fourcc)
                pixels = b''
                for w, h, blocks in levels:
                    im = Image.open(io.BytesIO(one_level_dds(data, w, h, blocks)))
                    assert im.size == (w, h)
                    pixels += im.convert('RGBA').tobytes()
                with open(os.path.join(out, '%s_%s.pillow' % (name, fmt)), 'wb') as f:
                    f.write(pixels)
                print('%s: %d levels, %d x %d' % (dds, len(levels), levels[0][0], levels[0][1]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
