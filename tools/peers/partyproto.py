"""The party protocol as the game server speaks it: the 27 client and 52
server messages of parties and the party search (ids 150-176 and 433-484),
written from the protocol's field notation apart from the client's
descriptions, with sample values.

    partyproto.py --words PATH        the rows' words as C++ initialisers
    partyproto.py --fuzz-seeds FOLDER seeds of tools/fuzz/partyrecv_fuzz.cpp

Standard library only.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

BATTLE = "u8, u8, text 32, u32, u8, u32"

CLIENT_TABLE = """
150 |
151 |
152 |
153 | u8
154 | u16
155 | u16
156 | u16
157 | u16
158 | u16
159 | text 20
160 |
161 |
162 | u8, text 64
163 | u8
164 | u16, u32, u8
165 |
166 | u16
167 | u16
168 | u8, text 32, u16
169 |
170 | u16
171 | u16
172 | u8
173 | u8
174 | block 16, u8
175 | u16, u8, u16, u8, u8
176 | u8
"""

SERVER_TABLE = """
433 | u16, u8
434 | %(battle)s
435 |
436 | %(battle)s
437 |
438 | u8
439 | u8
440 |
441 |
442 | u16, u8, text 122
443 | u8
444 | u32
445 | u8
446 | u16, u16, text 20, u8, u8
447 | u16, u16
448 | u16
449 | u16, u16, u16, u8, u8
450 | u16, u16, u16
451 | u16
452 | u16
453 | u16
454 | u16
455 | u16
456 | u16
457 | u8
458 | u16, u16, u8
459 | u16, u16
460 | u16, u16
461 | u16, u16
462 | u16, u16
463 | u16, u16
464 | u16, u16, u8
465 | u16
466 | u16
467 | text 122
468 |
469 | u8
470 | u16s 16, list 16, u32, u32, u32
471 |
472 | u8, u8, text 122
473 | u16, u8
474 | u16, u16
475 | u16, u16
476 | u16, u16, u8, u8, u8, u8, u8, text 32, text 20, u8, u8, u8, u32
477 | u16
478 | u16
479 | u16, u8, u8
480 | u16, u8, u8
481 | u8
482 | text 122
483 | u8
484 | u8
""" % {"battle": BATTLE}


def _kinds(fields):
    out = []
    for f in (x.strip() for x in fields.split(",")):
        if not f:
            continue
        parts = f.split()
        out.append((parts[0], int(parts[1]) if len(parts) > 1 else 0))
    return out


def _words(kind, n):
    if kind == "u8":
        return [mp.field(mp.INT, 0, 1)]
    if kind == "u16":
        return [mp.field(mp.INT, 0, 2)]
    if kind == "u32":
        return [mp.field(mp.INT, 0, 4)]
    if kind == "block":
        return [mp.field(mp.BLOB, 0, n)]
    if kind == "text":
        return [mp.field(mp.STRING, 1, n)]
    if kind == "u16s":  # a 16-bit count and at most n 16-bit values
        return [mp.field(mp.VAR_COUNT, 1, n), mp.field(mp.VAR_BLOB, 0, 0)]
    if kind == "list":
        return [mp.field(mp.STRUCT, 0, n)]
    raise ValueError(kind)


def _parse(table):
    rows = {}
    for line in table.strip().splitlines():
        mid, fields = (p.strip() for p in line.split("|"))
        kinds = _kinds(fields)
        desc = [int(mid)]
        for kind, n in kinds:
            desc += _words(kind, n)
        rows[int(mid)] = (desc, kinds)
    return rows


CLIENT = _parse(CLIENT_TABLE)
SERVER = _parse(SERVER_TABLE)
CLIENT_ROWS = {mid: desc for mid, (desc, _) in CLIENT.items()}
SERVER_ROWS = {mid: desc for mid, (desc, _) in SERVER.items()}
assert set(CLIENT_ROWS) == set(range(150, 177))
assert set(SERVER_ROWS) == set(range(433, 485))
assert _words("u8", 0) == [0x104] and _words("u16", 0) == [0x204]
assert _words("block", 16) == [0x1005] and _words("text", 20) == [0x1417]
assert _words("u16s", 16) == [0x101B, 0x06] and _words("list", 16) == [0x100C]


def _value(mid, k, kind, n):
    if kind == "u8":
        return (mid + k) % 8
    if kind == "u16":
        return 1 + (k % 7)
    if kind == "u32":
        return 0x10000 * mid + k
    if kind == "block":
        return bytes((mid + j) & 0xFF for j in range(n))
    if kind == "text":
        return ("p%df%d" % (mid, k))[:n - 1]
    raise ValueError(kind)


def sample(mid):
    if mid == 470:
        # Three option ids, then two records of three words.
        return [None, struct.pack("<3H", 1, 2, 3), [[1, 2, 3], [4, 5, 6]]]
    return [_value(mid, k, kind, n) for k, (kind, n) in enumerate(SERVER[mid][1])]


def encode(mid, values):
    return mp.encode(SERVER_ROWS[mid], values)


def write_words(path):
    with open(path + ".tmp", "w") as out:
        out.write("// Written by tools/peers/partyproto.py --words: do not edit.\n")
        for rows, name in ((CLIENT_ROWS, "CLIENT"), (SERVER_ROWS, "SERVER")):
            out.write("#define PARTY_PEER_%s_ROWS \\\n" % name)
            for mid in sorted(rows):
                desc = rows[mid]
                out.write("    {%d, %d, {%s}}, \\\n" % (mid, len(desc), ", ".join("0x%x" % w for w in desc)))
            out.write("\n")
    os.replace(path + ".tmp", path)


def _record(order, mid, values):
    data = encode(mid, values)[2:]
    return struct.pack("<HH", order.index(mid), len(data)) + data


def write_fuzz_seeds(folder):
    """Seeds of tools/fuzz/partyrecv_fuzz.cpp, named by their SHA-1: records
    of the row's index among the server rows in id order (16 bits), the
    length (16 bits) and the message's bytes after its id. One seed per
    message, and one that builds the own party, lists another and fills the
    search."""
    import hashlib
    order = sorted(SERVER_ROWS)
    os.makedirs(folder, exist_ok=True)
    seeds = [_record(order, mid, sample(mid)) for mid in order]
    session = [(465, [7]), (458, [7, 10, 1]), (458, [7, 11, 3]), (449, [7, 10, 50, 4, 9]),
               (446, [7, 60, "Henchman", 2, 3]), (466, [7]), (433, [7, 1]),
               (465, [9]), (466, [9]), (452, [9]), (434, [1, 1, "Battle", 5, 6, 0]),
               (476, [3, 2, 3, 4, 5, 1, 1, "looking", "Name", 10, 11, 12, 13]),
               (477, [3]), (463, [7, 11]), (478, [3])]
    seeds.append(b"".join(_record(order, mid, values) for mid, values in session))
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(folder, name), "wb") as out:
            out.write(seed)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--words":
        write_words(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(sys.argv[2])
    else:
        sys.exit(__doc__)
