#!/usr/bin/python3
"""Compares the login screen's pictures that game_ui_account_screen_tests
read from the screen (binary PPM files in a folder) with the committed
reference images (PNG), read with Pillow.

The pictures are the login screen with its message-of-the-day panel and
rating notice, the licence agreement and the matrix card: "login", "eula"
and "matrix"; the account-create frame's e-mail page with two of its rules
failing and the account overview's content list of a sample account:
"email" and "content". A pixel matches when each of red, green and blue is within
TOLERANCE of the reference (block-compressed placeholder art), or, where
the reference itself changes colour within one pixel (an edge, where
texture filtering blends neighbours), when it lies within TOLERANCE of the
range its 3 x 3 neighbourhood spans. Flat areas get no more slack than that.

With --update the pictures are written as the new reference images
instead (look at them before committing them). --names a,b compares the
pictures of those names instead (other screens' tests use it: the
character selection's "select", game/ui/char).

Needs Pillow (Debian python3-pil); run with the system Python. Exit code 1
when a picture is missing, has another size or differs.

Usage: check_login_screens.py <pictures folder> <reference folder> [--update] [--names a,b]
"""

import os
import sys

from PIL import Image

NAMES = ("login", "eula", "matrix", "email", "content")
TOLERANCE = 9
SHOWN = 10  # differing pixels described


def neighbourhood_range(ref, w, h, x, y):
    lo = [255, 255, 255]
    hi = [0, 0, 0]
    for yy in range(max(0, y - 1), min(h, y + 2)):
        for xx in range(max(0, x - 1), min(w, x + 2)):
            p = ref[yy * w + xx]
            for c in range(3):
                lo[c] = min(lo[c], p[c])
                hi[c] = max(hi[c], p[c])
    return lo, hi


def compare(got_img, ref_img):
    if got_img.size != ref_img.size:
        return [f"size {got_img.size}, reference {ref_img.size}"]
    w, h = got_img.size
    got = list(got_img.getdata())
    ref = list(ref_img.getdata())
    problems = []
    bad = 0
    for i, (g, r) in enumerate(zip(got, ref)):
        if all(abs(g[c] - r[c]) <= TOLERANCE for c in range(3)):
            continue
        x, y = i % w, i // w
        lo, hi = neighbourhood_range(ref, w, h, x, y)
        if lo != hi and all(lo[c] - TOLERANCE <= g[c] <= hi[c] + TOLERANCE for c in range(3)):
            continue
        bad += 1
        if len(problems) < SHOWN:
            problems.append(f"({x}, {y}): got {g[:3]}, reference {r[:3]}")
    if bad:
        problems.append(f"{bad} pixels differ")
    return problems


def main():
    argv = sys.argv[1:]
    names = NAMES
    if "--names" in argv:
        k = argv.index("--names")
        if k + 1 >= len(argv):
            sys.exit(__doc__)
        names = tuple(n for n in argv[k + 1].split(",") if n)
        del argv[k:k + 2]
    args = [a for a in argv if a != "--update"]
    update = len(args) != len(argv)
    if len(args) != 2 or not names:
        sys.exit(__doc__)
    shots, refs = args
    failed = False
    for name in names:
        shot = os.path.join(shots, name + ".ppm")
        ref = os.path.join(refs, name + ".png")
        if not os.path.exists(shot):
            print(f"{name}: no picture {shot}")
            failed = True
            continue
        got = Image.open(shot).convert("RGB")
        if update:
            os.makedirs(refs, exist_ok=True)
            got.save(ref, optimize=True)
            print(f"{name}: reference written to {ref}")
            continue
        if not os.path.exists(ref):
            print(f"{name}: no reference image {ref}")
            failed = True
            continue
        problems = compare(got, Image.open(ref).convert("RGB"))
        if problems:
            failed = True
            print(f"{name}: differs from {ref}")
            for p in problems:
                print("  " + p)
        else:
            print(f"{name}: matches")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
