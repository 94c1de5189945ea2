#!/usr/bin/env python3
"""Reference images of the water surface's generated textures, evaluated
from their formulas in double precision, independently of the client:

  fresnel       A 8,   256 x 4:   round(255 / (1 + j/w)^8)
  specular      L 8,   256 x 256: clamp(255 (1 - r/0.6)^8, 0, 255), truncated
  perturbation  VU 88, 256 x 256: two signed bytes of cosine and sine sums,
                amplitude 0.75 per level

Every level of the full chain is written, level 0 first, rows packed, into
<out>/fresnel.bin, specular.bin and perturbation.bin.
"""
import argparse
import math
import os


def halve(n):
    return n // 2 if n > 1 else 1


def chain(width, height):
    while True:
        yield width, height
        if width == 1 and height == 1:
            return
        width, height = halve(width), halve(height)


def round_half_away(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def fresnel():
    out = bytearray()
    for w, h in chain(256, 4):
        row = bytes(round_half_away(255.0 / (1.0 + j / w) ** 8) for j in range(w))
        out += row * h
    return out


def specular():
    out = bytearray()
    for w, h in chain(256, 256):
        for row in range(h):
            for col in range(w):
                u = col / w - 0.5
                v = row / h - 0.5
                t = 255.0 * (1.0 - math.hypot(u, v) / 0.6) ** 8
                out.append(int(min(max(t, 0.0), 255.0)))
    return out


def perturbation():
    out = bytearray()
    e = 1.0
    for w, h in chain(256, 256):
        for row in range(h):
            for col in range(w):
                u = col / w - 0.5
                v = row / h - 0.5
                a, b = 55 * (u + v), 80 * (0.85 * v - u)
                c, d = 140 * (u + v), 150 * (0.85 * u - v)
                du = 32 * e * (math.cos(a) + math.cos(b)) + 24 * e * (math.cos(c) + math.cos(d))
                dv = 32 * e * (math.sin(a) + math.sin(b)) + 24 * e * (math.sin(c) + math.sin(d))
                out.append(round_half_away(du) & 0xFF)
                out.append(round_half_away(dv) & 0xFF)
        e *= 0.75
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make in (("fresnel", fresnel), ("specular", specular), ("perturbation", perturbation)):
        with open(os.path.join(args.out, name + ".bin"), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
