#!/usr/bin/python3
"""Known answers for the tests of the realm's interface fonts, worked out
with Pillow straight from the DejaVu faces, apart from the generator
(gen_fonts.py) and the client's glyph reader:

- FONT_GLYPHS: for every font file of the font rows, each character's ink
  as FreeType renders it (Pillow's getmask2 at the row's pixel size): its
  width, height and top row in the cell, the baseline placed so that the
  ink of all the face's characters in the files' ranges is centred in the
  cell.
  A character without ink has width and height 0.
- LOGIN_TEXT: "Log In" rendered as one string in the face and size of the
  login button's text style (style 1, font 1: DejaVu Sans Bold, the size
  of its row at scale step 0), its coverage row by row, the baseline at
  LOGIN_TEXT_BASELINE; the row's cell height and the baseline's row in it.
Usage: font_reference.py OUT.inc
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("tables",)]
import gen_rule_texts  # noqa: E402

FACES = {0: "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         1: "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}
LOGIN_TEXT = "Log In"
LOGIN_STYLE_FONT = 1


def ink(font, ch):
    """(left, top, right, bottom) of ch's ink relative to the pen on the
    baseline, or None."""
    mask, offset = font.getmask2(ch, anchor="ls")
    box = mask.getbbox()
    if not box:
        return None
    return (offset[0] + box[0], offset[1] + box[1], offset[0] + box[2], offset[1] + box[3])


def cell_baseline(font, height):
    """The baseline's row in the cell: the ink of every character of the
    font files' ranges centred in the cell."""
    top, bottom = 0, 0
    for r in gen_rule_texts.FONT_FILE_RANGES:
        first, end = gen_rule_texts.FONT_RANGES[r]
        for c in range(first, end):
            box = ink(font, chr(c))
            if box:
                top, bottom = min(top, box[1]), max(bottom, box[3])
    return -top + max(0, (height - (bottom - top)) // 2)


def glyph_rows():
    out = []
    for file_id, r, height, size, bold in gen_rule_texts.font_files():
        font = ImageFont.truetype(FACES[bold], size)
        baseline = cell_baseline(font, height)
        first, end = gen_rule_texts.FONT_RANGES[r]
        for c in range(first, end):
            box = ink(font, chr(c))
            if not box:
                out.append((file_id, c, 0, 0, 0))
                continue
            top = max(0, baseline + box[1])
            bottom = min(height, baseline + box[3])
            out.append((file_id, c, box[2] - box[0], max(0, bottom - top), top))
    return out


def login_text():
    """(size, width, height, baseline, coverage rows) of the login text."""
    face = gen_rule_texts.FONT_FACE_ROWS[LOGIN_STYLE_FONT]
    height = face[0]
    size = (height * 3 + 2) // 4
    font = ImageFont.truetype(FACES[face[1] & 1], size)
    left, top, right, bottom = font.getbbox(LOGIN_TEXT, anchor="ls")
    width, rows = right - left + 4, bottom - top + 4
    baseline = 2 - top
    img = Image.new("L", (width, rows), 0)
    ImageDraw.Draw(img).text((2 - left, baseline), LOGIN_TEXT, fill=255, font=font, anchor="ls")
    return (size, width, rows, baseline, height, cell_baseline(font, height),
            [list(img.crop((0, y, width, y + 1)).getdata()) for y in range(rows)])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    lines = ["// Written by tools/realm/font_reference.py; do not edit.\n",
             "struct FontGlyphRef {\n    uint32_t fileId, ch, width, height, top;\n};\n",
             "const FontGlyphRef FONT_GLYPHS[] = {\n"]
    lines += ["    {%u, %u, %u, %u, %u},\n" % g for g in glyph_rows()]
    lines.append("};\n")
    size, width, rows, baseline, cell_height, cell_baseline, coverage = login_text()
    lines.append("const wchar_t LOGIN_TEXT[] = L\"%s\";\n" % LOGIN_TEXT)
    lines.append("constexpr uint32_t LOGIN_TEXT_SIZE = %u, LOGIN_TEXT_W = %u, LOGIN_TEXT_H = %u, "
                 "LOGIN_TEXT_BASELINE = %u;\n" % (size, width, rows, baseline))
    lines.append("constexpr uint32_t LOGIN_CELL_HEIGHT = %u, LOGIN_CELL_BASELINE = %u;\n"
                 % (cell_height, cell_baseline))
    lines.append("const uint8_t LOGIN_TEXT_COVERAGE[LOGIN_TEXT_H][LOGIN_TEXT_W] = {\n")
    lines += ["    {%s},\n" % ", ".join(str(v) for v in row) for row in coverage]
    lines.append("};\n")
    tmp = sys.argv[1] + ".tmp"
    with open(tmp, "w") as f:
        f.write("".join(lines))
    os.replace(tmp, sys.argv[1])


if __name__ == "__main__":
    main()
