"""The guild protocol as the game server speaks it: the 13 client and 31
server messages of guilds (ids 177-189 and 277-307), written from the
protocol's field notation apart from the client's descriptions, with sample
values; and the friend events of the auth layer (codes 38, 39, 40, 44).

    guildproto.py --words PATH        the rows' words as C++ initialisers
    guildproto.py --fuzz-seeds FOLDER seeds of tools/fuzz/guildrecv_fuzz.cpp

Standard library only.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

CAPE = "u8, u8, u8, u8, u8, u16, u8"

CLIENT_TABLE = """
177 | u32, text 20
178 | u32, text 20
179 | u32, text 32, u8
180 | u32, block 16, u8
181 | u32, block 16, u8
182 | u32, text 20
183 | u32, u16
184 | u32, text 20
185 | u32
186 | u32
187 | u32, text 20
188 | u32, text 256
189 | u32, text 32, u8
"""

SERVER_TABLE = """
277 | u16, block 16, u8, u32
278 | block 16
279 | u16, block 16, u8
280 |
281 | u16, u8, u8, u32, text 32, text 6, %(cape)s
282 | u32, u8
283 |
284 | u8
285 | u16, u32
286 | u32, text 64
287 | u16, block 16, text 32, text 6, u8, %(cape)s, u8, u32, u8
288 | u16, block 16, text 32, text 6, u8, u8, %(cape)s, u8, u32, u32, u32, u32, u8
289 | u16, u8, u32
290 | block 16, text 32, text 6, text 20, u32, u32, u8
291 | block 16, u8
292 | u16, u32
293 | u16, u8
294 | text 20, text 20, text 20, text 64, u32, u32, u32, u32, u8
295 | text 20
296 | text 20
297 | text 20
298 | u32, text 64
299 | u32, u32
300 | u8
301 | u16
302 | text 256, text 20
303 | u16, u32
304 |
305 | u32, u8
306 | u32
307 |
""" % {"cape": CAPE}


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
assert set(CLIENT_ROWS) == set(range(177, 190))
assert set(SERVER_ROWS) == set(range(277, 308))
assert _words("u8", 0) == [0x104] and _words("u16", 0) == [0x204]
assert _words("block", 16) == [0x1005] and _words("text", 20) == [0x1417]


def _value(mid, k, kind, n):
    if kind == "u8":
        return (mid + k) % 5  # ranks, kinds and cape values in range
    if kind == "u16":
        return 1 + (k % 7)    # guild indexes and map ids
    if kind == "u32":
        return 0x10000 * mid + k
    if kind == "block":
        return bytes((mid + j) & 0xFF for j in range(n))
    if kind == "text":
        return ("g%df%d" % (mid, k))[:n - 1]
    raise ValueError(kind)


def sample(mid):
    return [_value(mid, k, kind, n) for k, (kind, n) in enumerate(SERVER[mid][1])]


def encode(mid, values):
    return mp.encode(SERVER_ROWS[mid], values)


def render(mid, values):
    """A client message's decoded fields: "id v1 v2 ...", texts quoted,
    blocks in hex."""
    parts = [str(mid)]
    for (kind, _), v in zip(CLIENT[mid][1], values):
        if kind == "block":
            parts.append(v.hex())
        elif kind == "text":
            parts.append('"%s"' % v)
        else:
            parts.append(str(v))
    return " ".join(parts)


def _guid(first):
    return bytes((first + j) & 0xFF for j in range(16))


def _cape():
    return [1, 2, 3, 2, 4, 50, 3]


# A session: connect, the own guild (index 12, level 45) with its record, the
# message of the day, a roster of 20 (ranks n % 6), a piecewise update of
# member M6 (display name, note, status, rank 3), an invitation of kind 0.
SESSION = [(283, [])]
SESSION.append((288, [12, _guid(0x30), "Session", "SESS", 45, 2] + _cape() +
                [1, 200, 11, 12, 13, 0]))
SESSION.append((279, [12, _guid(0x30), 5]))
SESSION.append((302, ["Welcome", "M0"]))
SESSION += [(294, ["M%d" % n, "", "second", "note", 1, 2, 3, 4, n % 6]) for n in range(20)]
SESSION += [(296, ["Display"]), (298, [0, "Officer"]), (299, [2, 60]), (300, [3]),
            (297, ["M6"])]
SESSION.append((290, [_guid(0x90), "Allies", "AL", "Boss", 1, 2, 0]))


def hostile_message(rng):
    """One guild message: valid, or damaged in one way."""
    choice = rng.randrange(6)
    if choice == 0:
        return struct.pack("<H", rng.choice([276, 308, 0x7FFF])) + \
            bytes(rng.randrange(256) for _ in range(rng.randrange(16)))
    mid = rng.choice(sorted(SERVER_ROWS))
    values = sample(mid)
    kinds = SERVER[mid][1]
    if choice == 1:
        # Out-of-range values: indexes, ranks, kinds and capes at their maxima.
        for k, (kind, _) in enumerate(kinds):
            if kind == "u8":
                values[k] = rng.choice([5, 6, 0xFF])
            elif kind == "u16":
                values[k] = rng.choice([0, 0xFFFF])
            elif kind == "u32":
                values[k] = rng.choice([0, 0xFFFFFFFF])
    msg = bytearray(encode(mid, values))
    if choice == 2:
        for _ in range(1 + rng.randrange(4)):
            msg[rng.randrange(len(msg))] ^= 1 + rng.randrange(255)
    elif choice == 3:
        del msg[rng.randrange(len(msg)):]
    elif choice == 4:
        offset = 2
        for kind, n in kinds:
            if kind == "text":
                msg[offset:offset + 2] = struct.pack("<H", n + 1 + rng.randrange(2) * 1000)
                break
            offset += {"u8": 1, "u16": 2, "u32": 4, "block": n}[kind]
        else:
            msg += bytes(rng.randrange(256) for _ in range(1 + rng.randrange(64)))
    return bytes(msg)


# The auth layer's friend events (event 35 records): code and payload.
def _name(text):
    return text.encode("utf-16-le")[:38].ljust(40, b"\0")


def friend_events():
    guid = bytes(range(16, 32))
    return {
        38: struct.pack("<II", 0, 1) + guid + _name("Char") + _name("Friend"),
        39: struct.pack("<I", 0) + guid + _name("Renamed"),
        40: _name("Friend") + struct.pack("<IIII", 5, 0, 0, 0),
        44: guid + _name("Friend") + _name("Char") + struct.pack("<I", 1),
    }


def write_words(path):
    with open(path + ".tmp", "w") as out:
        out.write("// Written by tools/peers/guildproto.py --words: do not edit.\n")
        for rows, name in ((CLIENT_ROWS, "CLIENT"), (SERVER_ROWS, "SERVER")):
            out.write("#define GUILD_PEER_%s_ROWS \\\n" % name)
            for mid in sorted(rows):
                desc = rows[mid]
                out.write("    {%d, %d, {%s}}, \\\n" % (mid, len(desc), ", ".join("0x%x" % w for w in desc)))
            out.write("\n")
    os.replace(path + ".tmp", path)


def write_fuzz_seeds(folder):
    """Seeds of tools/fuzz/guildrecv_fuzz.cpp. Guild messages: byte 0, the
    row's index among the server rows in id order (16 bits), the message's
    bytes after its id. Friend events: byte 1, then records of a 16-bit code,
    a 16-bit length and the payload."""
    order = sorted(SERVER_ROWS)
    os.makedirs(folder, exist_ok=True)
    for k, mid in enumerate(order):
        data = encode(mid, sample(mid))
        with open(os.path.join(folder, "msg%d" % mid), "wb") as out:
            out.write(b"\0" + struct.pack("<H", k) + data[2:])
    events = friend_events()
    for code, payload in events.items():
        with open(os.path.join(folder, "friend%d" % code), "wb") as out:
            out.write(b"\1" + struct.pack("<HH", code, len(payload)) + payload)
    with open(os.path.join(folder, "friendall"), "wb") as out:
        out.write(b"\1")
        for code in (38, 44, 40, 39, 38):
            out.write(struct.pack("<HH", code, len(events[code])) + events[code])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--words":
        write_words(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(sys.argv[2])
    else:
        sys.exit("usage: guildproto.py --words PATH | --fuzz-seeds FOLDER")
