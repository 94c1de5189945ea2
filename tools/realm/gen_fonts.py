"""Font files drawn from DejaVu Sans (Debian's fonts-dejavu-core): a range's
file is the glyphs of its characters first, first + 1, ... one after
another, each in the nibble-coded glyph format of tools/lib/fntrle.py (y offset
in the cell, width - 1, height - 1, type, then the pixels' spans). A glyph
is the character's ink cropped to its columns and rows, its levels the
anti-aliased coverage.

The interface's fonts (the font rows of game/const, tools/tables/gen_rule_texts.py
font_files): a file per face and range, the glyphs drawn at the row's pixel
size in a cell of the row's height, DejaVu Sans Bold for the bold faces.
All ranges of a face share one baseline, placed so that the ink of all its
characters, from the highest accent to the lowest descender, is centred in
the cell. A character the font lacks is drawn as the font draws it (its
box)."""
import functools
import os
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("tables", "lib")]
import fntrle  # noqa: E402
import gen_rule_texts  # noqa: E402

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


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


@functools.lru_cache(maxsize=None)
def face_font(size, bold):
    return ImageFont.truetype(DEJAVU_BOLD if bold else DEJAVU, size)


@functools.lru_cache(maxsize=None)
def face_baseline(height, size, bold):
    """The row of a face's baseline in its cell: the ink of every character
    of the face's ranges, from the highest to the lowest, centred in the
    cell (the highest on the top row when it does not fit)."""
    font = face_font(size, bold)
    top, bottom = 0, 0
    for r in gen_rule_texts.FONT_FILE_RANGES:
        first, end = gen_rule_texts.FONT_RANGES[r]
        for c in range(first, end):
            box = font.getbbox(chr(c), anchor="ls")
            if box[2] > box[0] and box[3] > box[1]:
                top, bottom = min(top, box[1]), max(bottom, box[3])
    return -top + max(0, (height - (bottom - top)) // 2)


def face_file(first, end, height, size, bold):
    """The bytes of the range first..end - 1 of a face: every glyph at pixel
    size `size` on the face's baseline in a cell `height` pixels high (ink
    outside the cell is cut)."""
    font = face_font(size, bold)
    baseline = face_baseline(height, size, bold)
    out = bytearray()
    for c in range(first, end):
        y, w, h, pixels = glyph(font, chr(c), height, baseline)
        out += fntrle.encode(y, w, h, pixels)
    return bytes(out)


def read_font_file(data, first):
    """[(character, y, w, h, pixels)] of a font file (tools/lib/fntrle.py's
    decoder)."""
    out, at, ch = [], 0, first
    while at < len(data):
        y, w, h, pixels, end = fntrle.decode(data[at:])
        out.append((ch, y, w, h, pixels))
        at += end
        ch += 1
    return out
