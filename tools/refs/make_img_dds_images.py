#!/usr/bin/python3
"""Makes the DDS test files of engine/gr/img/testdata (beside those of
make_img_test_images.py) and the pixels standard tools decode from them.

1. Files of standard tools, read by the library's DDS reader:
   - ImageMagick's uncompressed files: granite (opaque, 24 bits a pixel) and
     logo (with alpha, 32 bits), 32 x 32 with mip maps: dds_im_rgb.dds,
     dds_im_argb.dds;
   - a DXT3 file (this ImageMagick writes DXT3 requests as DXT5): the blocks
     of ImageMagick's logo_dxt5.dds with each alpha block replaced by the
     explicit 4-bit alphas of Pillow's decoded alpha: dds_dxt3.dds;
   - Pillow's files of wizard (one level): dds_pil_rgb.dds, dds_pil_rgba.dds.
2. Files laid out as the library's DDS writer lays them out (a 124-byte
   header of the published layout, the fields the writer sets), written
   here by a small writer of its own, for every format the tools read:
   dds_ours_<format>.dds of 16 x 8 pixels with 5 levels, the level bytes
   drawn from xorshift32 (seed 0x900 + format number, one byte a draw, the
   top byte of each state). The test checks that the library writes the same
   bytes.
3. Cube maps (neither tool writes them): dds_cube_argb.dds (ARGB 8888) and
   dds_cube_dxt1.dds, 8 x 8 with 4 levels; byte i of level l of face f is
   (37 f + 11 l + i) & 255.

Beside each file of 1 and 2, <file>.pillow holds Pillow's RGBA bytes of every
level in turn (levels after the first decoded from a one-level file of that
level's bytes), and for 2 <file>.magick ImageMagick's RGBA bytes of level 0
(`convert file rgba:-`); `identify` must report the dims. Each file's level
count is checked against its size by the published level sizes.

Needs ImageMagick (/usr/bin/convert, /usr/bin/identify) and Pillow (Debian
python3-pil); run with the system Python. The outputs are committed; nothing
runs this at build time.

Usage: make_img_dds_images.py [output folder]
"""

import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
from ddslib import FORMATS, level_size, write_dds  # noqa: E402

CONVERT = '/usr/bin/convert'
IDENTIFY = '/usr/bin/identify'

def xorshift_bytes(seed, count):
    x, out = seed, bytearray()
    for _ in range(count):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x >> 24)
    return bytes(out)


def check_levels(data):
    """The level count by the header, checked against the file's size."""
    height, width = struct.unpack('<2I', data[12:20])
    count = struct.unpack('<I', data[28:32])[0] if struct.unpack('<I', data[8:12])[0] & 0x20000 \
        else 1
    fourcc, bit_count = data[84:88], struct.unpack('<I', data[88:92])[0]
    bits = {b'DXT1': 4, b'DXT3': 8, b'DXT5': 8}.get(fourcc, bit_count)
    block = 4 if fourcc in (b'DXT1', b'DXT3', b'DXT5') else 1
    sizes = [level_size(bits, block, (width, height), k) for k in range(count)]
    assert 128 + sum(sizes) == len(data), (len(data), sizes)
    return (width, height), sizes


def one_level(data, dims, level, blocks):
    head = bytearray(data[:128])
    w, h = max(1, dims[0] >> level), max(1, dims[1] >> level)
    struct.pack_into('<2I', head, 12, h, w)
    struct.pack_into('<I', head, 8, struct.unpack('<I', head[8:12])[0] & ~0x20000)
    struct.pack_into('<I', head, 28, 0)
    return bytes(head) + blocks


def pillow_levels(data):
    dims, sizes = check_levels(data)
    out, at = b'', 128
    for level, size in enumerate(sizes):
        im = Image.open(io.BytesIO(one_level(data, dims, level, data[at:at + size])))
        assert im.size == (max(1, dims[0] >> level), max(1, dims[1] >> level))
        out += im.convert('RGBA').tobytes()
        at += size
    return out


def magick_level0(path, dims):
    got = subprocess.run([IDENTIFY, '-format', '%w %h\n', path], check=True,
                         capture_output=True, text=True).stdout.split('\n')[0]
    assert got == '%d %d' % dims, (path, got)
    rgba = subprocess.run([CONVERT, path, '-depth', '8', 'rgba:-'], check=True,
                          capture_output=True).stdout
    assert len(rgba) >= 4 * dims[0] * dims[1], path
    return rgba[:4 * dims[0] * dims[1]]


def save(out, name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


def dxt3_from_dxt5(data, pillow):
    dims, sizes = check_levels(data)
    head = bytearray(data[:128])
    head[84:88] = b'DXT3'
    out, at, px = bytes(head), 128, 0
    for level, size in enumerate(sizes):
        w, h = max(1, dims[0] >> level), max(1, dims[1] >> level)
        for b in range(size // 16):
            bx, by = b % ((w + 3) // 4), b // ((w + 3) // 4)
            alpha = 0
            for i in range(16):
                x, y = 4 * bx + i % 4, 4 * by + i // 4
                a = pillow[px + 4 * (y * w + x) + 3] if x < w and y < h else 255
                alpha |= ((a * 15 + 127) // 255) << (4 * i)
            out += alpha.to_bytes(8, 'little') + data[at + 16 * b + 8:at + 16 * b + 16]
        at += size
        px += 4 * w * h
    return out


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = argv[0] if argv else os.path.join(root, 'engine', 'gr', 'img', 'testdata')
    with tempfile.TemporaryDirectory() as tmp:
        # 1. Standard tools' files.
        for name, args, target in (
                ('dds_im_rgb.dds', ['granite:', '-resize', '32x32!', '-alpha', 'off'], None),
                ('dds_im_argb.dds', ['logo:', '-resize', '32x32!', '-transparent', 'white'],
                 None)):
            png = os.path.join(tmp, 'in.png')
            subprocess.run([CONVERT] + args + [png], check=True)
            path = os.path.join(out, name)
            subprocess.run([CONVERT, png, '-define', 'dds:compression=none', '-define',
                            'dds:mipmaps=8', path], check=True)
            data = open(path, 'rb').read()
            save(out, name + '.pillow', pillow_levels(data))
            print(name, check_levels(data)[0], len(check_levels(data)[1]), 'levels')
        dxt5 = open(os.path.join(out, 'logo_dxt5.dds'), 'rb').read()
        dxt3 = dxt3_from_dxt5(dxt5, pillow_levels(dxt5))
        save(out, 'dds_dxt3.dds', dxt3)
        save(out, 'dds_dxt3.dds.pillow', pillow_levels(dxt3))
        png = os.path.join(tmp, 'wizard.png')
        subprocess.run([CONVERT, 'wizard:', '-resize', '40x24!', '-fuzz', '8%', '-transparent',
                        'white', png], check=True)
        for mode in ('RGB', 'RGBA'):
            name = 'dds_pil_%s.dds' % mode.lower()
            path = os.path.join(out, name)
            Image.open(png).convert(mode).save(path, format='DDS')
            data = open(path, 'rb').read()
            save(out, name + '.pillow', pillow_levels(data))
        # 2. The library's layout, read by the tools.
        for fmt, (name, bits, _, _, _, fourcc) in sorted(FORMATS.items()):
            dims, block = (16, 8), 4 if fourcc else 1
            levels, seed_bytes = [], b''
            total = sum(level_size(bits, block, dims, k) for k in range(5))
            seed_bytes = xorshift_bytes(0x900 + fmt, total)
            at = 0
            for k in range(5):
                size = level_size(bits, block, dims, k)
                levels.append(seed_bytes[at:at + size])
                at += size
            data = write_dds(fmt, dims, levels)
            fname = 'dds_ours_%s.dds' % name
            path = os.path.join(out, fname)
            save(out, fname, data)
            try:
                if fmt == 1:
                    # This Pillow reads 32-bit RGB without alpha as 24-bit
                    # pixels (ImageMagick reads it by the masks).
                    raise ValueError('32-bit RGB without alpha read as 24-bit')
                save(out, fname + '.pillow', pillow_levels(data))
            except (OSError, NotImplementedError, ValueError) as e:
                print(fname, 'Pillow does not read it:', e)
            try:
                save(out, fname + '.magick', magick_level0(path, dims))
            except subprocess.CalledProcessError:
                print(fname, 'ImageMagick does not read it')
            print(fname)
        # 3. Cube maps.
        for fmt, name in ((0, 'dds_cube_argb.dds'), (15, 'dds_cube_dxt1.dds')):
            _, bits, _, _, _, fourcc = FORMATS[fmt]
            block = 4 if fourcc else 1
            faces = b''
            for f in range(6):
                for k in range(4):
                    size = level_size(bits, block, (8, 8), k)
                    faces += bytes((37 * f + 11 * k + i) & 255 for i in range(size))
            data = write_dds(fmt, (8, 8), [b'\0'] * 4, faces=6)[:128] + faces
            save(out, name, data)
            print(name)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
