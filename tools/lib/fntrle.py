"""The glyph bitmap format of the client's fonts, written from its description
apart from the client code: an encoder and a decoder of the nibble-coded
run-length glyphs, shared by the generators of the built-in glyph data and of
the glyph test vectors.

A glyph is a stream of 4-bit nibbles, the low nibble of each byte first:
y offset (number), width - 1 (number), height - 1 (number), type (nibble),
then width x height pixels row by row as spans. A number is one nibble n < 8,
else (n & 7) | (next << 3). A count is a nibble n giving n + 1; when n is 15
the following nibbles are added while each is 15. Type 0 and 15: spans
alternate between levels 0 and 255 (type 0 starts with 0, type 15 with 255),
one count each. Type 1: a nibble i; 1-14 is one pixel of LEVELS[i]; 0 and 15
are followed by a count of pixels of level 0 or 255. A glyph ends at the next
whole byte."""

LEVELS = (0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255)


class NibbleWriter:
    def __init__(self):
        self.nibbles = []

    def nibble(self, n):
        assert 0 <= n < 16
        self.nibbles.append(n)

    def number(self, n):
        assert 0 <= n < 128
        if n < 8:
            self.nibble(n)
        else:
            self.nibble(8 | (n & 7))
            self.nibble(n >> 3)

    def count(self, c):
        assert c >= 1
        if c - 1 < 15:
            self.nibble(c - 1)
            return
        self.nibble(15)
        rest = c - 16
        while rest >= 15:
            self.nibble(15)
            rest -= 15
        self.nibble(rest)

    def data(self):
        nibbles = self.nibbles + [0] * (len(self.nibbles) & 1)
        return bytes(nibbles[i] | (nibbles[i + 1] << 4) for i in range(0, len(nibbles), 2))


def nearest_level(level):
    """The index of the nearest level of the table (the lower one on a tie)."""
    return min(range(16), key=lambda i: (abs(LEVELS[i] - level), i))


# The nearest level of every byte, worked out once: glyphs of large fonts
# have thousands of pixels.
NEAREST = [nearest_level(v) for v in range(256)]


def quantize(level):
    """The nearest level of the table (the lower one on a tie)."""
    return NEAREST[level] if 0 <= level < 256 else nearest_level(level)


def runs(pixels):
    out = []
    for p in pixels:
        if out and out[-1][0] == p:
            out[-1][1] += 1
        else:
            out.append([p, 1])
    return out


def encode(y_offset, width, height, pixels, force_type=None):
    """The bytes of one glyph; pixels is a list of width x height levels.
    Two-level glyphs use type 0 or 15 unless force_type says 1; levels other
    than 0 and 255 become the nearest table level."""
    assert len(pixels) == width * height and width >= 1 and height >= 1
    w = NibbleWriter()
    w.number(y_offset)
    w.number(width - 1)
    w.number(height - 1)
    levels = [LEVELS[quantize(p)] for p in pixels]
    two_level = all(p in (0, 255) for p in levels)
    kind = force_type if force_type is not None else (1 if not two_level else (0 if levels[0] == 0 else 15))
    w.nibble(kind)
    if kind in (0, 15):
        assert two_level and (levels[0] == 0) == (kind == 0)
        for _, n in runs(levels):
            w.count(n)
    else:
        for level, n in runs(levels):
            if level in (0, 255):
                w.nibble(0 if level == 0 else 15)
                w.count(n)
            else:
                for _ in range(n):
                    w.nibble(LEVELS.index(level))
    return w.data()


class NibbleReader:
    def __init__(self, data, offset):
        self.data = data
        self.pos = offset * 2

    def nibble(self):
        byte = self.data[self.pos >> 1]
        n = (byte >> 4) if self.pos & 1 else (byte & 15)
        self.pos += 1
        return n

    def number(self):
        n = self.nibble()
        return n if n < 8 else (n & 7) | (self.nibble() << 3)

    def count(self):
        n = self.nibble()
        total = n + 1
        if n == 15:
            while True:
                m = self.nibble()
                total += m
                if m != 15:
                    break
        return total


def decode(data, offset=0):
    """(y offset, width, height, pixels, end offset) of the glyph at offset."""
    r = NibbleReader(data, offset)
    y_offset = r.number()
    width = r.number() + 1
    height = r.number() + 1
    kind = r.nibble()
    if kind not in (0, 1, 15):
        raise ValueError("glyph type %d" % kind)
    pixels = []
    total = width * height
    level = 0 if kind == 15 else 255
    while len(pixels) < total:
        if kind in (0, 15):
            level = 255 - level
            n = r.count()
        else:
            i = r.nibble()
            if 1 <= i <= 14:
                level, n = LEVELS[i], 1
            else:
                level, n = (0 if i == 0 else 255), r.count()
        if len(pixels) + n > total:
            raise ValueError("span past the glyph's last pixel")
        pixels += [level] * n
    return y_offset, width, height, pixels, (r.pos + 1) >> 1
