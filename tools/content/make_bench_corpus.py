#!/usr/bin/python3
"""Makes the mixed corpus the compressor benchmark measures (bench/
bench_compress.cpp): files of the kinds the data archive holds, the same
bytes on every run on the same machine.

    text.txt     the C++ sources and documents of base/ and engine/ at a
                 fixed commit of this repository (git show), cut at 3 MiB
    code.dll     the cross toolchain's C++ runtime DLL (executable code of
                 the build's compiler), cut at 3 MiB
    images.bmp   ImageMagick's built-in images (rose, logo, wizard,
                 granite) and a plasma of a fixed seed, scaled and written
                 as uncompressed 24-bit BMP files one after the other
    photo.jpg    the plasma again as a JPEG: data already compressed
    table.csv    a table of 30,000 item records (seeded generator) as text
    table.bin    the same records as fixed-size binary rows
    corpus.txt   the manifest: name, size and SHA-256 of each file, in the
                 order the benchmark reads them

Usage: tools/content/make_bench_corpus.py <output folder> [--runtime <dll>]
Needs: git, ImageMagick (/usr/bin/convert), the MinGW-w64 toolchain.
"""
import argparse
import glob
import hashlib
import os
import random
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The sources as they were when the corpus was settled; a later commit must
# not change the corpus.
TEXT_COMMIT = "ea8780e9ecd91a7b98a928f196265f3bc07ef1c0"
TEXT_FOLDERS = ("base", "engine")
TEXT_BYTES = 3 << 20
CODE_BYTES = 3 << 20
RUNTIME_GLOB = "/usr/lib/gcc/x86_64-w64-mingw32/*-posix/libstdc++-6.dll"
CONVERT = "/usr/bin/convert"
TABLE_ROWS = 30000


def git(*args):
    return subprocess.run(["git", "-C", ROOT] + list(args), check=True,
                          stdout=subprocess.PIPE).stdout


def make_text():
    names = git("ls-tree", "-r", "--name-only", TEXT_COMMIT, "--", *TEXT_FOLDERS)
    out = bytearray()
    for name in sorted(names.decode().splitlines()):
        if not name.endswith((".cpp", ".h", ".md", ".txt")):
            continue
        out += git("show", TEXT_COMMIT + ":" + name)
        if len(out) >= TEXT_BYTES:
            break
    return bytes(out[:TEXT_BYTES])


def make_code(runtime):
    with open(runtime, "rb") as f:
        return f.read(CODE_BYTES)


def convert(args):
    return subprocess.run([CONVERT] + args, check=True, stdout=subprocess.PIPE).stdout


def make_images():
    # BMP3: the classic uncompressed layout, rows bottom up, padded to 4.
    sources = [
        ["rose:", "-resize", "640x480!"],
        ["logo:", "-resize", "640x480!"],
        ["wizard:", "-resize", "400x500!"],
        ["granite:", "-resize", "512x512!"],
        ["-seed", "4711", "-size", "512x512", "plasma:fractal"],
    ]
    out = bytearray()
    for args in sources:
        out += convert(args + ["-alpha", "off", "-type", "TrueColor", "BMP3:-"])
    return bytes(out)


def make_photo():
    return convert(["-seed", "4711", "-size", "512x512", "plasma:fractal",
                    "-quality", "85", "JPEG:-"])


def make_tables():
    rng = random.Random(1207)
    syllables = ["an", "ber", "cor", "da", "el", "fen", "gar", "hol", "in", "jor", "ka",
                 "lun", "mor", "nes", "or", "pel", "qua", "ris", "sta", "tor", "ul", "van"]
    kinds = ["weapon", "armour", "potion", "scroll", "ring", "gem", "food", "quest"]
    csv = ["id,name,kind,level,price,weight,flags,created"]
    rows = bytearray()
    for i in range(TABLE_ROWS):
        item_id = 100000 + i
        name = "".join(rng.choice(syllables) for _ in range(rng.randint(2, 4))).capitalize()
        kind = rng.randrange(len(kinds))
        level = min(60, int(rng.expovariate(1 / 12)) + 1)
        price = level * level * rng.randint(5, 40)
        weight = rng.randint(1, 400) / 10
        flags = rng.choice([0, 0, 0, 1, 2, 5, 16, 17])
        created = 1262304000 + i * 37 + rng.randint(0, 30)
        csv.append("%d,%s,%s,%d,%d,%.1f,%d,%d" % (item_id, name, kinds[kind], level, price,
                                                  weight, flags, created))
        rows += struct.pack("<IB3xHHIfI24s", item_id, kind, level, flags, price, weight,
                            created, name.encode())
    return ("\n".join(csv) + "\n").encode(), bytes(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--runtime", help="the DLL to take code from")
    args = parser.parse_args()
    runtime = args.runtime
    if not runtime:
        found = sorted(glob.glob(RUNTIME_GLOB))
        if not found:
            sys.exit("make_bench_corpus: no %s; name a DLL with --runtime" % RUNTIME_GLOB)
        runtime = found[-1]
    table_csv, table_bin = make_tables()
    files = [
        ("text.txt", make_text()),
        ("code.dll", make_code(runtime)),
        ("images.bmp", make_images()),
        ("photo.jpg", make_photo()),
        ("table.csv", table_csv),
        ("table.bin", table_bin),
    ]
    os.makedirs(args.output, exist_ok=True)
    manifest = []
    for name, data in files:
        with open(os.path.join(args.output, name), "wb") as f:
            f.write(data)
        manifest.append("%s %d %s" % (name, len(data), hashlib.sha256(data).hexdigest()))
    with open(os.path.join(args.output, "corpus.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    print("\n".join(manifest))


if __name__ == "__main__":
    main()
