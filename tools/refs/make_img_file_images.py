#!/usr/bin/python3
"""Makes the image-file test images of engine/gr/img/testdata/files: BMP,
PCX, DCX, PSD and TGA files written by ImageMagick and Pillow, and beside
each the pixels that Pillow decodes from it.

For every file <name>.<ext>:
    <name>.<ext>    the file
    <name>.rgba     Pillow's RGBA bytes (rows top to bottom) of each page in
                    turn (a DCX file's pages are its levels)
ImageMagick's decoding is checked against Pillow's here (each channel at
the precision the file stores); a file the two tools read differently stops
the script.

Forms neither tool writes are made here from the published layouts: a PCX
of one greyscale plane, PSD files of five channels (raw and PackBits) and
of four channels behind a layer, whose fourth is a saved selection (its
pixels are ImageMagick's: this Pillow reads that channel as alpha), TGA
files stored top-down and right to left, of 16 bits, with a colour map
that starts at entry 10, and with a map of 16-bit entries and no alpha bits. Pillow still decodes those, except that this
Pillow takes a PackBits row table of only the channels it keeps: the
five-channel PackBits file gets the pixels Pillow decodes from the raw one
(the same planes).

The tools disagree on some files (ImageMagick reads TGA rows top-down
whatever the descriptor says and ignores right-to-left rows, refuses indexed
PSD files and reads the layers of its own PSD files); those are checked
against Pillow alone.

Needs ImageMagick (/usr/bin/convert) and Pillow (Debian python3-pil); run
with the system Python. The outputs are committed; nothing runs this at
build time.

Usage: make_img_file_images.py [output folder]
"""

import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

CONVERT = '/usr/bin/convert'
# Files whose pixels are ImageMagick's decoding, not Pillow's.
MAGICK_REFERENCE = ('psd_layers_4ch.psd',)


def magick(args, out):
    subprocess.run([CONVERT] + args + [out], check=True)


def magick_png(args):
    return Image.open(io.BytesIO(subprocess.run([CONVERT] + args + ['png:-'], check=True,
                                                capture_output=True).stdout))


def rose():
    return magick_png(['rose:']).convert('RGB')


def rose_alpha():
    return magick_png(['rose:', '-alpha', 'set', '-channel', 'A', '-fx', '0.25+0.75*i/w',
                       '+channel']).convert('RGBA')


def pillow_pages(path):
    # A PSD file's frames are its layers, not pages. A DCX file's pages are
    # opened one by one as PCX files: this Pillow keeps page 0's mode when
    # it seeks to a page of another.
    if not path.endswith('.dcx'):
        return [Image.open(path).convert('RGBA')]
    data = open(path, 'rb').read()
    offsets = []
    for k in range(1024):
        offset = struct.unpack_from('<I', data, 4 + 4 * k)[0]
        if not offset:
            break
        offsets.append(offset)
    ends = offsets[1:] + [len(data)]
    return [Image.open(io.BytesIO(data[a:b])).convert('RGBA') for a, b in zip(offsets, ends)]


def magick_pages(path, count):
    pages = []
    for k in range(count):
        source = f'{path}[{k}]' if path.endswith('.dcx') else path
        data = subprocess.run([CONVERT, source, '-depth', '8', 'rgba:-'],
                              check=True, capture_output=True).stdout
        pages.append(data)
    return pages


def check_tools_agree(path, pages, bits):
    """ImageMagick decodes every page as Pillow does, channel by channel at
    `bits` (red, green, blue, alpha; 0 skips a channel)."""
    for k, (ours, theirs) in enumerate(zip(pages, magick_pages(path, len(pages)))):
        a = ours.tobytes()
        # ImageMagick lists a PSD file's layers after its merged image.
        assert len(theirs) >= len(a), (path, k)
        theirs = theirs[:len(a)]
        # This ImageMagick places a TGA file's first stored row at the top
        # whatever the descriptor says; the published layout puts it at the
        # bottom unless bit 5 is set.
        if path.endswith('.tga') and not open(path, 'rb').read()[17] & 0x20:
            line = ours.size[0] * 4
            theirs = b''.join(theirs[y * line:(y + 1) * line]
                              for y in reversed(range(ours.size[1])))
        for i in range(0, len(a), 4):
            for c in range(4):
                if bits[c]:
                    top = (1 << bits[c]) - 1
                    qa = (a[i + c] * top + 127) // 255
                    qb = (theirs[i + c] * top + 127) // 255
                    assert qa == qb, (path, k, i // 4, c, a[i:i + 4], theirs[i:i + 4])


# ---- forms written from the published layouts ----

def pcx_grey(im):
    w, h = im.size
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into('<4H2H', header, 4, 0, 0, w - 1, h - 1, 72, 72)
    header[65] = 1
    struct.pack_into('<2H', header, 66, w, 2)
    out = bytearray(header)
    px = im.tobytes()
    for y in range(h):
        row = px[y * w:(y + 1) * w]
        x = 0
        while x < w:
            n = 1
            while x + n < w and n < 63 and row[x + n] == row[x]:
                n += 1
            if n > 1 or row[x] >= 0xC0:
                out.append(0xC0 | n)
            out.append(row[x])
            x += n
    return bytes(out)


def packbits(row):
    out = bytearray()
    i = 0
    while i < len(row):
        n = 1
        while i + n < len(row) and n < 128 and row[i + n] == row[i]:
            n += 1
        if n >= 3:
            out += bytes([257 - n, row[i]])
            i += n
        else:
            j = i
            while j < len(row) and j - i < 128 and not (
                    j + 2 < len(row) and row[j] == row[j + 1] == row[j + 2]):
                j += 1
            out.append(j - i - 1)
            out += row[i:j]
            i = j
    return bytes(out)


def psd_channels(planes, w, h, rle):
    out = bytearray(b'8BPS')
    out += struct.pack('>H6xHIIHH', 1, len(planes), h, w, 8, 3)
    out += struct.pack('>III', 0, 0, 0)
    out += struct.pack('>H', 1 if rle else 0)
    if not rle:
        for p in planes:
            out += p
        return bytes(out)
    rows = [packbits(p[y * w:(y + 1) * w]) for p in planes for y in range(h)]
    for r in rows:
        out += struct.pack('>H', len(r))
    for r in rows:
        out += r
    return bytes(out)


def psd_five(im, rle):
    w, h = im.size
    r, g, b, a = im.split()
    fifth = bytes((x * 7 + y * 3) & 0xFF for y in range(h) for x in range(w))
    return psd_channels([r.tobytes(), g.tobytes(), b.tobytes(), a.tobytes(), fifth], w, h, rle)


def psd_layered(im):
    """RGB behind one layer (a positive layer count) with a fourth channel
    that is a saved selection, not transparency: a rectangle of 255 on 0.
    The merged image is PackBits-coded, the layer's channels raw."""
    w, h = im.size
    r, g, b = im.split()
    selection = bytes(255 if 20 <= x < 30 and 10 <= y < 20 else 0
                      for y in range(h) for x in range(w))
    colours = [r.tobytes(), g.tobytes(), b.tobytes()]
    record = struct.pack('>iiiiH', 0, 0, h, w, len(colours))
    for channel, plane in enumerate(colours):
        record += struct.pack('>hI', channel, 2 + len(plane))
    extra = struct.pack('>II', 0, 0) + b'\x05Layer\x00\x00'  # no mask, no ranges, name
    record += b'8BIMnorm' + bytes([255, 0, 0, 0]) + struct.pack('>I', len(extra)) + extra
    info = struct.pack('>h', 1) + record + b''.join(struct.pack('>H', 0) + p for p in colours)
    info += b'\0' * (len(info) % 2)
    layers = struct.pack('>I', len(info)) + info + struct.pack('>I', 0)
    flat = psd_channels(colours + [selection], w, h, True)
    # The header and two empty sections, then the layer section in place of
    # the empty one.
    return flat[:34] + struct.pack('>I', len(layers)) + layers + flat[38:]


def tga(im, depth, descriptor, pixel_bytes, image_type=2, cmap=b'', cmap_first=0,
        cmap_len=0, cmap_bits=0):
    w, h = im.size
    header = struct.pack('<BBBHHBHHHHBB', 0, 1 if cmap_len else 0, image_type, cmap_first,
                         cmap_len, cmap_bits, 0, 0, w, h, depth, descriptor)
    return header + cmap + pixel_bytes


def tga_rtl_topdown(im):
    """24 bits, descriptor bits 4 and 5: the first stored row is the top,
    each stored right to left."""
    w, h = im.size
    px = im.load()
    data = bytearray()
    for y in range(h):
        for x in reversed(range(w)):
            r, g, b = px[x, y][:3]
            data += bytes([b, g, r])
    return tga(im, 24, 0x30, bytes(data))


def tga_16(im):
    """16 bits ARGB 1555, bottom-up; alpha from the image's alpha >= 128."""
    w, h = im.size
    px = im.load()
    data = bytearray()
    for y in reversed(range(h)):
        for x in range(w):
            r, g, b, a = px[x, y]
            v = (0x8000 if a >= 128 else 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
            data += struct.pack('<H', v)
    return tga(im, 16, 0x01, bytes(data))


def tga_map10(im):
    """Colour-mapped, 24-bit map of 20 entries starting at entry 10."""
    w, h = im.size
    colours = [((i * 53) & 0xFF, (i * 97 + 40) & 0xFF, (200 - i * 9) & 0xFF) for i in range(20)]
    cmap = b''.join(bytes([b, g, r]) for r, g, b in colours)
    data = bytes(10 + (x + y) % 20 for y in reversed(range(h)) for x in range(w))
    return tga(im, 8, 0, data, image_type=1, cmap=cmap, cmap_first=10, cmap_len=20,
               cmap_bits=24)


def tga_map16(im):
    """Colour-mapped, a map of 32 entries of 16 bits and a descriptor that
    declares no alpha bits: bit 15 of the entries (set on three in four, as
    writers leave it either way) is no alpha, and every pixel is opaque."""
    w, h = im.size
    q = im.quantize(32)
    pal = q.getpalette()[:96]
    cmap = bytearray()
    for i in range(32):
        r, g, b = pal[3 * i:3 * i + 3]
        top = 0x8000 if i % 4 else 0
        cmap += struct.pack('<H', top | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
    px = q.load()
    data = bytes(px[x, y] for y in reversed(range(h)) for x in range(w))
    return tga(im, 8, 0, data, image_type=1, cmap=bytes(cmap), cmap_len=32, cmap_bits=16)


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = argv[0] if argv else os.path.join(root, 'engine', 'gr', 'img', 'testdata', 'files')
    os.makedirs(out, exist_ok=True)
    full = (8, 8, 8, 8)
    rgb = (8, 8, 8, 0)
    files = []  # (name, channel bits for the tool check, or None to skip it)

    def path(name):
        return os.path.join(out, name)

    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, 'alpha.png')
        rose_alpha().save(png)
        # BMP
        magick(['rose:', '-type', 'truecolor'], 'BMP3:' + path('bmp_rgb24.bmp'))
        files.append(('bmp_rgb24.bmp', rgb))
        rose_alpha().save(path('bmp_rgb32.bmp'))
        files.append(('bmp_rgb32.bmp', rgb))
        rose().quantize(200).save(path('bmp_p8.bmp'))
        files.append(('bmp_p8.bmp', rgb))
        magick(['rose:', '-colors', '64', '-compress', 'RLE'], 'BMP3:' + path('bmp_rle8.bmp'))
        files.append(('bmp_rle8.bmp', rgb))
        magick(['rose:', '-define', 'bmp:subtype=RGB565'], 'BMP:' + path('bmp_rgb565.bmp'))
        files.append(('bmp_rgb565.bmp', (5, 6, 5, 0)))
        magick([png, '-define', 'bmp:subtype=ARGB8888'], 'BMP:' + path('bmp_argb.bmp'))
        files.append(('bmp_argb.bmp', full))
        # PCX and DCX
        rose().quantize(100).save(path('pcx_p8.pcx'))
        files.append(('pcx_p8.pcx', rgb))
        with open(path('pcx_l8.pcx'), 'wb') as f:
            f.write(pcx_grey(rose().convert('L')))
        files.append(('pcx_l8.pcx', None))  # ImageMagick wants a palette
        magick(['rose:'], 'PCX:' + path('pcx_rgb.pcx'))
        files.append(('pcx_rgb.pcx', rgb))
        pages = []
        for size in (64, 32, 16):
            page = os.path.join(tmp, f'page{size}.png')
            magick(['granite:', '-resize', f'{size}x{size}!'], page)
            pages.append(page)
        # The PCX writer stores small pages as palette images unless told.
        magick(pages + ['-type', 'truecolor'], 'DCX:' + path('dcx_3.dcx'))
        files.append(('dcx_3.dcx', rgb))
        # PSD
        magick(['rose:', '-compress', 'none'], 'PSD:' + path('psd_rgb_raw.psd'))
        files.append(('psd_rgb_raw.psd', rgb))
        magick(['rose:', '-compress', 'RLE'], 'PSD:' + path('psd_rgb_rle.psd'))
        files.append(('psd_rgb_rle.psd', rgb))
        magick([png, '-compress', 'RLE'], 'PSD:' + path('psd_rgba_rle.psd'))
        # ImageMagick reads its own layer back; the merged image it wrote is the
        # colour times alpha, which Pillow (and the library) read as stored.
        files.append(('psd_rgba_rle.psd', None))
        magick(['rose:', '-type', 'grayscale', '-compress', 'RLE'], 'PSD:' + path('psd_grey_rle.psd'))
        files.append(('psd_grey_rle.psd', rgb))
        magick(['rose:', '-type', 'palette', '-compress', 'none'], 'PSD:' + path('psd_indexed_raw.psd'))
        files.append(('psd_indexed_raw.psd', None))  # ImageMagick refuses its own file
        for rle in (False, True):
            name = 'psd_5ch_rle.psd' if rle else 'psd_5ch_raw.psd'
            with open(path(name), 'wb') as f:
                f.write(psd_five(rose_alpha(), rle))
            files.append((name, None))  # ImageMagick reads the fifth channel as more
        with open(path('psd_layers_4ch.psd'), 'wb') as f:
            f.write(psd_layered(rose()))
        files.append(('psd_layers_4ch.psd', rgb))
        # TGA
        rose().save(path('tga_rgb_rle.tga'), compression='tga_rle')
        files.append(('tga_rgb_rle.tga', rgb))
        rose().save(path('tga_rgb_raw.tga'))
        files.append(('tga_rgb_raw.tga', rgb))
        rose().quantize(64).save(path('tga_p8.tga'))
        files.append(('tga_p8.tga', rgb))
        rose().save(path('tga_topdown.tga'), orientation=1)
        files.append(('tga_topdown.tga', rgb))
        magick([png, '-compress', 'RLE'], 'TGA:' + path('tga_rgba_rle.tga'))
        files.append(('tga_rgba_rle.tga', full))
        for name, maker, image in (('tga_rtl_topdown.tga', tga_rtl_topdown, rose()),
                                   ('tga_16.tga', tga_16, rose_alpha()),
                                   ('tga_map10.tga', tga_map10, rose()),
                                   ('tga_map16.tga', tga_map16, rose())):
            with open(path(name), 'wb') as f:
                f.write(maker(image))
            # This ImageMagick does not mirror right-to-left rows.
            bits = {'tga_16.tga': (5, 5, 5, 0), 'tga_rtl_topdown.tga': None,
                    'tga_map16.tga': (5, 5, 5, 8)}.get(name, rgb)
            files.append((name, bits))

    for name, bits in files:
        # This Pillow takes a PackBits row table of only the channels it
        # keeps; the five-channel file's table has all five, so its pixels
        # are the raw file's (the same planes).
        source = 'psd_5ch_raw.psd' if name == 'psd_5ch_rle.psd' else name
        pages = pillow_pages(path(source))
        if bits:
            check_tools_agree(path(name), pages, bits)
        if name in MAGICK_REFERENCE:
            # This Pillow takes a fourth RGB channel as alpha whatever the
            # layer count; ImageMagick reads the file as the format defines
            # it (the colours agree, as checked above).
            pages = [subprocess.run([CONVERT, path(name) + '[0]', '-depth', '8', 'rgba:-'],
                                    check=True, capture_output=True).stdout]
        with open(path(os.path.splitext(name)[0] + '.rgba'), 'wb') as f:
            for page in pages:
                f.write(page if isinstance(page, bytes) else page.tobytes())
    print(f'{len(files)} files in {out}')


if __name__ == '__main__':
    main(sys.argv[1:])
