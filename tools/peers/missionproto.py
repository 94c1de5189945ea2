"""The mission protocol as the game server speaks it: the 15 client and 68
server messages of instance state (ids 134-148 and 365-432), written from
the protocol's field notation apart from the client's descriptions, with
sample values, a rendering of decoded client messages and hostile messages
for the test server (gcpeer.py scripts 10 to 12).

    missionproto.py --words PATH        the rows' words as C++ initialisers
    missionproto.py --fuzz-seeds FOLDER seeds of tools/fuzz/missionrecv_fuzz.cpp

Standard library only.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

# The notation: u8, u16, u32 (integers of 1, 2, 4 bytes), raw32 (a plain
# dword), 2xu32 (two dwords), block N, text N (at most N-1 characters),
# bytes N (a 16-bit count and at most N bytes), list N {...} (an 8-bit
# repeat count and the fields that follow, always last).
CLIENT_TABLE = """
134 |
135 |
136 |
137 | text 20, block 8
138 |
139 | u16, u8
140 | u32
141 |
142 | block 16
143 | u8, u8
144 | bytes 112
145 | u16
146 | u8
147 | u8
148 | u32, u16, u8
"""

TOURN = "u32, u8, u32, u32, u32, u32, u32, u32, u8, u8, u8, u8, u8, u16, u16, u16, u16, u16, " \
    "u32, u8, u8, u32, u8"
MATCH = "u16, text 64, text 6, u16, u8, u8, u8, u8, u16, u16, u8, u8, u8, u8, u16, u16, u32, " \
    "u32, u32, u8"
OBSERVE = "u32, u16, u16, u8, u8, u8, list 2, u8, u8, u8, u8, u8, u8, u8, u16, u8, text 48"

SERVER_TABLE = """
365 | u8
366 |
367 |
368 | %(tourn)s
369 | u32
370 | u32
371 | %(tourn)s
372 | u32, u16, u8, text 64
373 | u32, u16
374 | u32, u16, u8, text 64
375 | %(match)s
376 | u32, u16, u8
377 | u8
378 |
379 | u8, u8, u8, u8
380 | text 20
381 |
382 | u32
383 | text 122, u8, u32, u32
384 | u32
385 | text 122, u8
386 | text 128, u32
387 | text 128, text 256
388 | text 128, u32
389 |
390 | u32
391 | block 16, text 20, u16, bytes 1024
392 |
393 |
394 | u32
395 | u8
396 | u16
397 |
398 | u16, u16, u32
399 | u8, u32
400 | u16
401 | u16, u8, u8, u8, u32, text 64, list 8, text 20
402 | u16, u8
403 | u8
404 | u32, 2xu32, u16, u8, u8, block 8
405 | bytes 1024
406 | u8, u16, u32
407 | u8
408 | raw32, u16, u8, u32, u8, u8
409 | u32, u32
410 | u16
411 | text 122
412 | %(observe)s
413 |
414 | list 16, u16, u32
415 | u8, text 122, text 122, u8, u32, u32, u32, u32
416 | u8
417 | u8, u8, u32, u32, u32, u32
418 | u8, text 122, text 122
419 | raw32, u16, u8, u32, u8, u8, u32, 2xu32, u16, u8, u8, text 20, block 8
420 | block 24, u32, u8, u16, u8, u32
421 | u8, u8, u32, text 122, u32, text 122, u32, u8, u8
422 | u8
423 | u8, u32
424 | u8, u32
425 | u8
426 | u32
427 | u16, u32, u32, text 20
428 | u16, u32, u8, u8, u8, text 20
429 | u16, u8, u8, u8, u8, u8, u16, u8, u32, u32, text 32, text 6
430 | text 122
431 | u32
432 | u16, u8, u32
""" % {"tourn": TOURN, "match": MATCH, "observe": OBSERVE}


def _kinds(fields):
    """[(kind, n)] of a field list in the notation."""
    out = []
    for f in (x.strip() for x in fields.split(",")):
        if not f:
            continue
        parts = f.split()
        if parts[0] in ("u8", "u16", "u32", "raw32", "2xu32"):
            out.append((parts[0], 0))
        else:
            out.append((parts[0], int(parts[1])))
    return out


def _words(kind, n):
    if kind == "u8":
        return [mp.field(mp.INT, 0, 1)]
    if kind == "u16":
        return [mp.field(mp.INT, 0, 2)]
    if kind == "u32":
        return [mp.field(mp.INT, 0, 4)]
    if kind == "raw32":
        return [mp.field(mp.DWORD_ALT, 5, 0)]
    if kind == "2xu32":
        return [mp.field(mp.DWORD2, 1, 0)]
    if kind == "block":
        return [mp.field(mp.BLOB, 0, n)]
    if kind == "text":
        return [mp.field(mp.STRING, 1, n)]
    if kind == "bytes":
        return [mp.field(mp.VAR_COUNT, 0, n), mp.field(mp.VAR_BLOB, 0, 0)]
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
assert set(CLIENT_ROWS) == set(range(134, 149))
assert set(SERVER_ROWS) == set(range(365, 433))

# Field words of the notation, as the protocol names them.
assert _words("u8", 0) == [0x104] and _words("u16", 0) == [0x204]
assert _words("u32", 0) == [0x404] and _words("raw32", 0) == [0x50]
assert _words("2xu32", 0) == [0x12] and _words("block", 8) == [0x805]
assert _words("text", 122) == [0x7A17] and _words("bytes", 112) == [0x700B, 0x06]
assert _words("list", 8) == [0x80C]


# ---------------------------------------------------------------------------
# Values. A message's values follow its kinds: ints, a pair for 2xu32, bytes
# for block and bytes, str for text, and for a list the list of records
# (each a list of the values of the fields after it).

def _value(mid, k, kind, n):
    if kind == "u8":
        return (mid + k) & 0xFF
    if kind == "u16":
        return (mid * 16 + k) & 0xFFFF
    if kind in ("u32", "raw32"):
        return 0x10000 * mid + k
    if kind == "2xu32":
        return (mid, k)
    if kind == "block":
        return bytes((mid + j) & 0xFF for j in range(n))
    if kind == "text":
        return ("m%df%d" % (mid, k))[:n - 1]
    if kind == "bytes":
        return bytes((mid + 3 * j) & 0xFF for j in range(min(n, 40)))
    raise ValueError(kind)


def sample(mid):
    """Valid values of message mid (map ids, bar ids and the like in range)."""
    kinds = SERVER[mid][1]
    values = []
    for k, (kind, n) in enumerate(kinds):
        if kind == "list":
            rest = kinds[k + 1:]
            values.append([[_value(mid, k + 1 + j + r, kk, nn) for j, (kk, nn) in enumerate(rest)]
                           for r in range(n)])
            break
        values.append(_value(mid, k, kind, n))
    if mid in (408, 419):
        values[1] = 30      # map id
        values[2] = 1       # kind
    if mid in (415, 416, 417, 418, 421, 422, 423, 424):
        values[0] = 3
    return values


def wire(mid, values):
    """values as msgproto.encode takes them."""
    kinds = SERVER[mid][1]
    out = []
    for (kind, _), v in zip(kinds, values):
        if kind == "bytes":
            out += [None, bytes(v)]
        elif kind == "list":
            out.append(v)
        else:
            out.append(v)
    return out


def encode(mid, values):
    return mp.encode(SERVER_ROWS[mid], wire(mid, values))


def render(mid, values):
    """A client message's decoded fields: "id v1 v2 ...", texts quoted,
    blocks and byte lists in hex."""
    kinds = CLIENT[mid][1]
    parts = [str(mid)]
    k = 0
    for kind, _ in kinds:
        v = values[k]
        if kind == "bytes":
            v = values[k + 1]
            k += 1
            parts.append("[" + v.hex() + "]")
        elif kind == "block":
            parts.append(v.hex())
        elif kind == "text":
            parts.append('"%s"' % v)
        else:
            parts.append(str(v))
        k += 1
    return " ".join(parts)


# ---------------------------------------------------------------------------
# Hostile messages: valid, mutated, truncated, oversized, out-of-range values
# or ids without a row.

OUT_OF_RANGE = [0, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 32, 33, 877, 18, 17, 255, 1023, 1024]


def _hostile_values(rng, mid):
    values = sample(mid)
    kinds = SERVER[mid][1]
    for k, (kind, n) in enumerate(kinds):
        if kind == "list":
            break
        if rng.randrange(2):
            continue
        if kind in ("u8", "u16", "u32", "raw32"):
            width = {"u8": 0xFF, "u16": 0xFFFF}.get(kind, 0xFFFFFFFF)
            values[k] = rng.choice(OUT_OF_RANGE) & width
        elif kind == "text":
            values[k] = "".join(chr(rng.choice([0x41, 0x5B, 0x5C, 0x01, 0xFFFF, 0x20]))
                                for _ in range(rng.randrange(n)))
    return values


def hostile_message(rng):
    choice = rng.randrange(7)
    if choice == 0:
        return struct.pack("<H", rng.choice([364, 433, 0x7FFF])) + \
            bytes(rng.randrange(256) for _ in range(rng.randrange(16)))
    mid = rng.choice(sorted(SERVER_ROWS))
    values = _hostile_values(rng, mid) if choice == 1 else sample(mid)
    msg = bytearray(encode(mid, values))
    if choice == 2:
        for _ in range(1 + rng.randrange(4)):
            msg[rng.randrange(len(msg))] ^= 1 + rng.randrange(255)
    elif choice == 3:
        del msg[rng.randrange(len(msg)):]
    elif choice == 4:
        # A text length, byte count or repeat count just above its room,
        # where the message has one; else extra bytes.
        offset = 2
        for kind, n in SERVER[mid][1]:
            if kind in ("text", "bytes"):
                msg[offset:offset + 2] = struct.pack("<H", n + 1 + rng.randrange(2) * 1000)
                break
            if kind == "list":
                msg[offset] = min(255, n + 1 + rng.randrange(200))
                break
            offset += {"u8": 1, "u16": 2, "u32": 4, "raw32": 4, "2xu32": 8}.get(kind, 0) or \
                (n if kind == "block" else 0)
        else:
            msg += bytes(rng.randrange(256) for _ in range(1 + rng.randrange(64)))
    elif choice == 5:
        msg[0:2] = struct.pack("<H", rng.randrange(365, 433))
    return bytes(msg)


# ---------------------------------------------------------------------------
# The scripted instance of gcpeer.py script 11: step k is sent after the
# client asked for mission k (message 145), then a server text 14
# {STEP_ID, k | 0x80000000, "STEP", ""} marks its end. The client's test
# holds the expected outcome of each step.

STEP_ID = 0xFFFE
OUTPOST_MAP = 30
GAME_MAP = 31


def _observe_team(first, second, name):
    return [first, second, 3, 4, 5, 6, 7, 0x1234, 9, name]


INSTANCE_STEPS = [
    # 0: the instance as a player (the language step sends 143).
    [(408, [7, OUTPOST_MAP, 0, 3, 2, 0])],
    # 1: observing another map (the played map stays; 143 again).
    [(408, [7, GAME_MAP, 1, 4, 2, 1])],
    # 2: the chapter masks.
    [(379, [6, 2, 8, 0])],
    # 3: configuration values.
    [(386, ["Num", 5]), (388, ["MsgQueueFlushMs", 33])],
    # 4: accumulated text flushed as a notice line.
    [(430, ["Hello "]), (430, ["world"]), (377, [0])],
    # 5: a clock of 60 s, 10 s elapsed.
    [(383, ["Clock", 1, 10000, 60000])],
    # 6: a progress bar created and updated (rate 0.5/s from 0).
    [(415, [3, "Cap", "", 0xFE, 0x3E800000, 0x3E800000, 0xFF112233, 0xFF445566]),
     (417, [3, 5, 0x3F000000, 0x00000000, 0xFF778899, 0xFFAABBCC])],
    # 7: one observable game of two teams.
    [(412, [0xABCDEF01, 0x1111, 0x2222, 1, 2, 3,
            [_observe_team(3, 21, "Red"), _observe_team(0, 22, "Blue")]]),
     (413, [])],
    # 8: connection flags 0x81: the language step sends 135.
    [(392, [])],
    # 9: a game map as a player again (135 again).
    [(408, [7, GAME_MAP, 1, 5, 2, 0])],
    # 10: two parties of one team token, a guild and an account.
    [(428, [5, 77, 6, 1, 3, "P5"]), (428, [6, 77, 1, 1, 4, "P6"]),
     (429, [5, 1, 2, 3, 4, 5, 600, 7, 8, 9, "Guild", "ABCDE"]),
     (427, [6, 11, 12, "Acct"])],
    # 11: a timer score of 60 s.
    [(421, [2, 2, 60000, "T1", 1, "T2", 2, 3, 4])],
]


# ---------------------------------------------------------------------------
# Files for the client's build.

def write_words(path):
    """Both tables' words as C++ initialisers {id, count, {words}}: the
    client rows under MISSION_PEER_CLIENT_ROWS, the server rows after."""
    with open(path + ".tmp", "w") as out:
        out.write("// Written by tools/peers/missionproto.py --words: do not edit.\n")
        for rows, name in ((CLIENT_ROWS, "CLIENT"), (SERVER_ROWS, "SERVER")):
            out.write("#define MISSION_PEER_%s_ROWS \\\n" % name)
            for mid in sorted(rows):
                desc = rows[mid]
                out.write("    {%d, %d, {%s}}, \\\n" % (mid, len(desc), ", ".join("0x%x" % w for w in desc)))
            out.write("\n")
    os.replace(path + ".tmp", path)


def write_fuzz_seeds(folder):
    """Seeds of tools/fuzz/missionrecv_fuzz.cpp: the row's index among the
    server rows in id order (16 bits), then the message's bytes after its id."""
    order = sorted(SERVER_ROWS)
    os.makedirs(folder, exist_ok=True)
    for k, mid in enumerate(order):
        data = encode(mid, sample(mid))
        with open(os.path.join(folder, "msg%d" % mid), "wb") as out:
            out.write(struct.pack("<H", k) + data[2:])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--words":
        write_words(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(sys.argv[2])
    else:
        sys.exit("usage: missionproto.py --words PATH | --fuzz-seeds FOLDER")
