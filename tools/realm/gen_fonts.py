"""Font files drawn from DejaVu Sans (Debian's fonts-dejavu-core): a range's
file is the glyphs of its characters first, first + 1, ... one after
another, each in the nibble-coded glyph format of tools/fntrle.py (y offset
in the cell, width - 1, height - 1, type, then the pixels' spans). A glyph
is the character's ink cropped to its columns and rows, its levels the
anti-aliased coverage."""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fntrle  # noqa: E402

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def glyph(font, ch, cell_height, ascent):
    """(y offset, width, height, pixels) of ch in a cell cell_height high
    whose baseline lies ascent rows from its top."""
    box = font.getbbox(ch, anchor="ls")
    width = max(1, box[2] - min(box[0], 0) + 1)
    img = Image.new("L", (width + 2, cell_height), 0)
    ImageDraw.Draw(img).text((1 - min(box[0], 0), ascent), ch, fill=255, font=font, anchor="ls")
    ink = img.getbbox()
    if not ink:
        return 0, 1, 1, [0]
    x0, y0, x1, y1 = ink
    crop = img.crop((x0, y0, x1, y1))
    return y0, x1 - x0, y1 - y0, list(crop.getdata())


def font_file(first, end, cell_height, path=DEJAVU):
    """The bytes of the range first..end - 1: the largest size whose glyphs
    all fit a cell of cell_height pixels, the baseline as low as the
    highest glyph allows."""
    chars = [chr(c) for c in range(first, end)]
    for size in range(cell_height * 2, 3, -1):
        font = ImageFont.truetype(path, size)
        boxes = [font.getbbox(ch, anchor="ls") for ch in chars]
        top, bottom = min(b[1] for b in boxes), max(b[3] for b in boxes)
        if bottom - top <= cell_height:
            break
    out = bytearray()
    for ch in chars:
        y, w, h, pixels = glyph(font, ch, cell_height, -top)
        out += fntrle.encode(y, w, h, pixels)
    return bytes(out)


def read_font_file(data, first):
    """[(character, y, w, h, pixels)] of a font file (tools/fntrle.py's
    decoder)."""
    out, at, ch = [], 0, first
    while at < len(data):
        y, w, h, pixels, end = fntrle.decode(data[at:])
        out.append((ch, y, w, h, pixels))
        at += end
        ch += 1
    return out
