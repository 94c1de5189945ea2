#!/usr/bin/env python3
"""Band records of an explored-map image, written from the format's own
description, independent of the client's decoder.

An image of x by y map blocks (x a multiple of 32) is one record per full
band of 16 rows. A record is a little-endian u16 byte count and that many
bytes: run lengths of clear and set bits in turn, clear first, over the
band's bits in order (bit = column + row * x, counted from the band's first
row). A run is written as 255 bytes while at least 255 remains, then the
rest (below 255); every run after the first of its band is written one
shorter than it is. A band's last clear run may be left out.

  mapbands.py --inc OUT [--cases N] [--seed S]
      writes a C++ fixture: random images, their records and their bits.
"""
import argparse
import random


def encode_run(length):
    out = []
    while length >= 255:
        out.append(255)
        length -= 255
    out.append(length)
    return out


def runs_of(bits):
    """Alternating run lengths, clear first (the first may be 0)."""
    runs = []
    current = 0
    count = 0
    for bit in bits:
        if bit != current:
            runs.append(count)
            current = bit
            count = 0
        count += 1
    runs.append(count)
    return runs, current


def encode_image(bits, x, y, drop_tail=False):
    """bits: list of 0/1 of length x*y (index column + row * x)."""
    assert x % 32 == 0
    image = bytearray()
    band_bits = 16 * x
    for band in range(y // 16):
        chunk = bits[band * band_bits:(band + 1) * band_bits]
        runs, last = runs_of(chunk)
        if drop_tail and last == 0 and len(runs) > 1:
            runs = runs[:-1]
        body = []
        for i, run in enumerate(runs):
            body += encode_run(run if i == 0 else run - 1)
        assert len(body) <= 0xFFFF
        image += bytes([len(body) & 0xFF, len(body) >> 8]) + bytes(body)
    return bytes(image)


def words_of(bits):
    words = []
    for w in range(len(bits) // 32):
        value = 0
        for b in range(32):
            if bits[32 * w + b]:
                value |= 1 << b
        words.append(value)
    return words


def random_image(rng, x, y):
    bits = [0] * (x * y)
    style = rng.randrange(4)
    if style == 0:  # noise
        p = rng.random()
        bits = [1 if rng.random() < p else 0 for _ in range(x * y)]
    elif style == 1:  # explored rectangles
        for _ in range(rng.randrange(1, 6)):
            x0, y0 = rng.randrange(x), rng.randrange(y)
            w, h = rng.randrange(1, x - x0 + 1), rng.randrange(1, y - y0 + 1)
            for row in range(y0, y0 + h):
                for col in range(x0, x0 + w):
                    bits[col + row * x] = 1
    elif style == 2:  # long runs across rows (bytes of 255)
        at = 0
        value = rng.randrange(2)
        while at < x * y:
            n = rng.choice([1, 254, 255, 256, 509, 510, 511, rng.randrange(1, 2000)])
            for i in range(at, min(at + n, x * y)):
                bits[i] = value
            at += n
            value ^= 1
    else:  # all set
        bits = [1] * (x * y)
    return bits


def write_inc(path, cases, seed):
    rng = random.Random(seed)
    lines = ["// Written by tools/refs/mapbands.py: random explored-map images,",
             "// their band records and their bits.", ""]
    names = []
    for n in range(cases):
        x = 32 * rng.randrange(1, 5)
        y = rng.choice([16, 32, 48, 20, 33, 64])
        bits = random_image(rng, x, y)
        # Rows of a partial last band have no record: they stay clear.
        full = (y // 16) * 16 * x
        bits = bits[:full] + [0] * (x * y - full)
        image = encode_image(bits, x, y, drop_tail=rng.random() < 0.5)
        words = words_of(bits)
        lines.append("const uint8_t kBandImage%d[] = {%s};" %
                     (n, ", ".join(str(b) for b in image) or "0"))
        lines.append("const uint32_t kBandWords%d[] = {%s};" %
                     (n, ", ".join("0x%08Xu" % w for w in words)))
        names.append((n, x, y, len(image)))
    lines.append("")
    lines.append("struct BandCase { uint32_t x; uint32_t y; const uint8_t* image; uint32_t bytes;"
                 " const uint32_t* words; };")
    lines.append("const BandCase kBandCases[] = {")
    for n, x, y, size in names:
        lines.append("    {%d, %d, kBandImage%d, %d, kBandWords%d}," % (x, y, n, size, n))
    lines.append("};")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inc", required=True)
    parser.add_argument("--cases", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1029)
    args = parser.parse_args()
    write_inc(args.inc, args.cases, args.seed)


if __name__ == "__main__":
    main()
