"""Pictures drawn by code, in the file formats the client's image readers
take: the engine's own block-compressed texture file (ATEX, one DXT1 level,
written by tools/refs/gen_img_atex_reference.py's encoder), DDS (tools/lib/ddslib.py),
and TGA and BMP (Pillow)."""
import io
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "lib")]
import ddslib  # noqa: E402
import gen_img_atex_reference as atexref  # noqa: E402

DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# The realm's colours: a dark blue-grey ground and warm ink.
GROUND = (0x18, 0x20, 0x30, 255)
INK = (0xE8, 0xD8, 0xA8, 255)
EDGE = (0x80, 0x70, 0x50, 255)


def rgb565(c):
    return ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)


def expand565(v):
    r, g, b = (v >> 11) & 31, (v >> 5) & 63, v & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def dxt1_block(pixels):
    """The two words of an opaque DXT1 block of 16 RGB(A) pixels (row by
    row): endpoints at the ends of the box's widest channel, colour 0 above
    colour 1 (the four-colour mode); each pixel the nearest palette entry."""
    lum = [p[0] * 3 + p[1] * 6 + p[2] for p in pixels]
    hi, lo = pixels[lum.index(max(lum))], pixels[lum.index(min(lum))]
    c0, c1 = rgb565(hi), rgb565(lo)
    if c0 < c1:
        c0, c1 = c1, c0
    if c0 == c1:
        return [c0 | c1 << 16, 0]
    e0, e1 = expand565(c0), expand565(c1)
    palette = [e0, e1, tuple((2 * a + b) // 3 for a, b in zip(e0, e1)),
               tuple((a + 2 * b) // 3 for a, b in zip(e0, e1))]
    indices = 0
    for k, p in enumerate(pixels):
        best = min(range(4), key=lambda i: sum((p[j] - palette[i][j]) ** 2 for j in range(3)))
        indices |= best << (2 * k)
    return [c0 | c1 << 16, indices]


def dxt1_blocks(img):
    """The blocks of an RGBA image whose sides are multiples of 4, row by
    row of blocks."""
    w, h = img.size
    data = img.load()
    blocks = []
    for by in range(0, h, 4):
        for bx in range(0, w, 4):
            blocks.append(dxt1_block([data[bx + x, by + y] for y in range(4) for x in range(4)]))
    return blocks


def atex_file(img):
    """An ATEX file of one DXT1 level."""
    data, _ = atexref.encode(atexref.DXT1, b"ATEX", img.size, [dxt1_blocks(img)])
    return data


def dds_file(img):
    """An uncompressed ARGB 8888 DDS file of one level (BGRA bytes)."""
    r, g, b, a = img.convert("RGBA").split()
    return ddslib.write_dds(0, img.size, [Image.merge("RGBA", (b, g, r, a)).tobytes()])


def tga_file(img):
    out = io.BytesIO()
    img.convert("RGBA").save(out, format="TGA", compression=None)
    return out.getvalue()


def bmp_file(img):
    out = io.BytesIO()
    img.convert("RGB").save(out, format="BMP")
    return out.getvalue()


WRITERS = {"atex": atex_file, "dds": dds_file, "tga": tga_file, "bmp": bmp_file}


def panel(w, h, ground=GROUND, edge=EDGE):
    """A framed panel: the ground with a two-pixel edge."""
    img = Image.new("RGBA", (w, h), ground)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, w - 1, h - 1), outline=edge, width=min(2, w // 4, h // 4) or 1)
    return img


def logo(w, h, text="Varnholt"):
    """The product name in DejaVu Sans Bold, centred on the realm's ground."""
    img = panel(w, h)
    size = h * 3 // 5
    font = ImageFont.truetype(DEJAVU_BOLD, size)
    while font.getlength(text) > w - 16 and size > 6:
        size -= 2
        font = ImageFont.truetype(DEJAVU_BOLD, size)
    ImageDraw.Draw(img).text((w // 2, h // 2), text, fill=INK, font=font, anchor="mm")
    return img


def read_tga_size(data):
    return struct.unpack_from("<HH", data, 12)
