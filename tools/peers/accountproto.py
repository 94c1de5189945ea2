#!/usr/bin/env python3
"""The account protocol's server messages (game protocol ids 15 to 29), as
the test server reads them, written from the protocol's message table apart
from the client.

  accountproto.py --words PATH   the rows' description words as a C++ table
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

SERVER_TABLE = """
15 | u16, u16, u16
16 | u8
17 | u16
18 | u16
19 | u8
20 | u8, u32, u32
21 | u8, u32
22 | text 122
23 | u8, u8, u32, u32, u8
24 | list 8
25 | u16, u8, list 64, u32
26 | u16, list 64, u32
27 |
28 | u16, u8
29 | list 128
"""


def _words(kind, n):
    if kind == "u8":
        return [mp.field(mp.INT, 0, 1)]
    if kind == "u16":
        return [mp.field(mp.INT, 0, 2)]
    if kind == "u32":
        return [mp.field(mp.INT, 0, 4)]
    if kind == "text":
        return [mp.field(mp.STRING, 1, n)]
    if kind == "list":
        return [mp.field(mp.VAR_COUNT, 2, n), mp.field(mp.VAR_BLOB)]
    raise ValueError(kind)


def _parse(table):
    rows = {}
    for line in table.strip().splitlines():
        mid, fields = (p.strip() for p in line.split("|"))
        desc = [int(mid)]
        for f in (x.strip() for x in fields.split(",")):
            if f:
                parts = f.split()
                desc += _words(parts[0], int(parts[1]) if len(parts) > 1 else 0)
        rows[int(mid)] = desc
    return rows


SERVER_ROWS = _parse(SERVER_TABLE)


def words(values):
    """A word list's two field values: the count word is implied."""
    return [None, b"".join(struct.pack("<I", v) for v in values)]


def encode(mid, values):
    return mp.encode(SERVER_ROWS[mid], values)


# A session: features, a promotion, unlocks (an unsorted batch, then one
# added with another word count), a skill unlock and an account text.
SESSION = [
    (15, [2, 5, 1]),
    (15, [44, 4, 0]),
    (20, [3, 3600, 100]),
    (23, [17, 1, 2, 3, 0]),
    (26, [300] + words([1, 2]) + [0]),
    (26, [7] + words([3]) + [0]),
    (26, [150] + words([]) + [0]),
    (27, []),
    (25, [9, 0] + words([4, 5, 6]) + [0]),
    (28, [2000, 1]),
    (22, ["Hello account"]),
]


def write_words(path):
    with open(path, "w") as out:
        out.write("// Written by tools/peers/accountproto.py --words: do not edit.\n")
        out.write("static const uint32_t ACCOUNT_PEER_WORDS[][8] = {\n")
        for mid in sorted(SERVER_ROWS):
            desc = SERVER_ROWS[mid]
            out.write("    {%d, %s},\n" % (len(desc), ", ".join("0x%x" % w for w in desc)))
        out.write("};\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--words":
        write_words(sys.argv[2])
    else:
        sys.exit("usage: accountproto.py --words PATH")
