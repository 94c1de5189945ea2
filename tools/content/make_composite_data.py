#!/usr/bin/env python3
"""Writes the composite data file (archive file 13290) for the client's
tests, benchmarks and the running client, from the file layout alone:

  byte       race count N
  lists      for race r < N, profession p < 11, part type t < 20 (type
             innermost): u16 count, then count u16 composite ids
  records    until the end: u32 header, then one u32 file id for each set
             bit of header bits 0-10, lowest first

Header bits: 0-10 file mask, 0x800 dyeable skin layer, 0x4000 overlay part,
0x20000 development only, 18-21 profession, 22-31 kind (the part type).
File slots: 0 geometry of sex 0, 1-4 its images (armour, armour mask, skin,
skin mask), 5-9 the same for sex 1, 10 a stand-alone model. Every image id
f is even and leaves f + 1 free for its half-resolution companion.

What it holds: 3 races; a list for every profession and part type, some
left empty so that look-ups fall back to the race of the profession's
chapter (professions 0-6 to race 0, 7-8 to race 1, 9-10 to race 2); record
0 empty; records with the development flag, overlay parts, dyeable skins,
stand-alone models, records without files and records with a partial mask.
Deterministic: a fixed seed, no clock.

Usage: make_composite_data.py --out DIR
Writes DIR/cpsdata.bin (the file's bytes) and DIR/cpsdata.json, its twin:
{"races": N, "lists": [[race, profession, type, [ids]], ...] (every list, in
file order), "items": [[header, [11 file ids]], ...] (every record, id 0
first)}.
"""
import argparse
import functools
import json
import os
import random
import struct

RACES = 3
PROFESSIONS = 11
TYPES = 20
SLOTS = 11
TEXTURE_SLOTS = (1, 2, 3, 4, 6, 7, 8, 9)

SKIN_DYE = 0x800
OVERLAY = 0x4000
DEV = 0x20000

# First archive id of the generated part files; images take even ids.
FILE_BASE = 0x70000

# Part types that stay empty in a race, so that the chapter fallback is
# needed: professions of chapter 2 and 3 have no lists of their own in race
# 0 for these types, and race 2 lacks these types for chapter-0 professions.
EMPTY_IN_RACE0 = {(p, t) for p in (7, 8, 9, 10) for t in (3, 10, 11, 12)}
EMPTY_IN_RACE2 = {(p, t) for p in range(0, 7) for t in (4, 5, 13)}
# Types left empty in every race (no use in the client, or no parts).
EMPTY_EVERYWHERE = {0, 7}


class Files:
    def __init__(self):
        self.next = FILE_BASE

    def take(self, image):
        if image and self.next % 2:
            self.next += 1
        value = self.next
        self.next += 2 if image else 1
        return value


def make_record(rng, files, kind, profession):
    header = (kind << 22) | (profession << 18)
    slots = [0] * SLOTS
    roll = rng.random()
    if roll < 0.08:
        return header, slots  # no files at all
    if kind >= 14 and roll < 0.16:
        slots[10] = files.take(False)  # a stand-alone model
    else:
        for sex_base in (0, 5):
            if kind not in (1, 2) and rng.random() < 0.2 and sex_base == 5:
                continue  # only one sex
            slots[sex_base] = files.take(False)
            if kind in (1, 2):
                continue  # skeletons: no images
            for i in range(1, 5):
                if i in (2, 4) and rng.random() < 0.4:
                    continue  # no dye mask
                if i in (3, 4) and kind >= 14 and rng.random() < 0.3:
                    continue  # no skin layer
                slots[sex_base + i] = files.take(True)
    if rng.random() < 0.25:
        header |= SKIN_DYE
    if kind in (3, 4, 5, 6, 14, 15, 16, 17, 18, 19) and rng.random() < 0.2:
        header |= OVERLAY
    if rng.random() < 0.1:
        header |= DEV
    for slot, value in enumerate(slots):
        if value:
            header |= 1 << slot
    return header, slots


def build():
    rng = random.Random(13290)
    files = Files()
    items = [(0, [0] * SLOTS)]
    # Records shared by the races: one pool per (profession, type).
    pools = {}
    for p in range(PROFESSIONS):
        for t in range(TYPES):
            if t in EMPTY_EVERYWHERE:
                continue
            pool = []
            for _ in range(rng.randint(1, 4)):
                pool.append(len(items))
                items.append(make_record(rng, files, t, p))
            pools[(p, t)] = pool
    # A few special records: a header with a partial mask (slots 0 and 10),
    # an overlay body part and a development item with files.
    special = []
    for header, slots in (
            ((15 << 22) | (2 << 18) | 0x401, [FILE_BASE - 2] + [0] * 9 + [FILE_BASE - 1]),
            ((3 << 22) | (1 << 18) | OVERLAY | 0x3, [FILE_BASE - 4, FILE_BASE - 6] + [0] * 9),
            ((16 << 22) | (4 << 18) | DEV | 0x21, [FILE_BASE - 8] + [0] * 4 + [FILE_BASE - 10] +
             [0] * 5)):
        special.append(len(items))
        items.append((header, slots))
    pools[(2, 15)].append(special[0])
    pools[(1, 3)].append(special[1])
    pools[(4, 16)].append(special[2])

    lists = []
    for r in range(RACES):
        for p in range(PROFESSIONS):
            for t in range(TYPES):
                pool = pools.get((p, t), [])
                if r == 0 and (p, t) in EMPTY_IN_RACE0:
                    pool = []
                if r == 2 and (p, t) in EMPTY_IN_RACE2:
                    pool = []
                if pool and r:
                    # Races show the pool in an order of their own.
                    pool = list(pool)
                    rng.shuffle(pool)
                lists.append([r, p, t, list(pool)])
    return lists, items


ITEM_KIND_FIRST = 14  # kinds 14 and up are items; below, body parts


@functools.lru_cache(maxsize=None)
def item_composites(profession):
    """The composite ids of the items a character of the profession can
    wear, in id order: item kinds, not development only, with geometry of
    both sexes and no stand-alone model."""
    _, items = build()
    return tuple(i for i, (header, slots) in enumerate(items)
            if header >> 22 >= ITEM_KIND_FIRST and (header >> 18) & 0xF == profession and not header & DEV
            and slots[0] and slots[5] and not slots[10])


def serialise(lists, items):
    out = bytearray([RACES])
    for _, _, _, ids in lists:
        out += struct.pack("<H", len(ids))
        out += struct.pack("<%dH" % len(ids), *ids)
    for header, slots in items:
        out += struct.pack("<I", header)
        for slot in range(SLOTS):
            if header & (1 << slot):
                out += struct.pack("<I", slots[slot])
            else:
                assert slots[slot] == 0
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    lists, items = build()
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "cpsdata.bin"), "wb") as f:
        f.write(serialise(lists, items))
    twin = {"races": RACES, "lists": lists, "items": [[h, s] for h, s in items]}
    with open(os.path.join(args.out, "cpsdata.json"), "w") as f:
        json.dump(twin, f, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()
