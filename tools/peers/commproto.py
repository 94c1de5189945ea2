"""The comm and trade protocols as the game server speaks them, written from
the protocols' field notation apart from the client's descriptions:

    comm:  client 98 {agent, text 138}; server 261 {u32 index}
    trade: client 0-7; server 0-9

    commproto.py --words PATH     the rows' words as C++ initialisers
    commproto.py --fuzz-seeds DIR seeds of tools/fuzz/commrecv_fuzz.cpp

Standard library only.
"""
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402


def _word(kind, n=0):
    if kind == "agent":  # a 32-bit agent id in the alternative dword form
        return mp.field(mp.DWORD_ALT, 1, 0)
    if kind == "u8":
        return mp.field(mp.INT, 0, 1)
    if kind == "u32":
        return mp.field(mp.INT, 0, 4)
    if kind == "text":
        return mp.field(mp.STRING, 1, n)
    raise ValueError(kind)


def _rows(table):
    rows = {}
    for line in table.strip().splitlines():
        mid, fields = (p.strip() for p in line.split("|"))
        desc = [int(mid)]
        for f in (x.strip() for x in fields.split(",")):
            if f:
                parts = f.split()
                desc.append(_word(parts[0], int(parts[1]) if len(parts) > 1 else 0))
        rows[int(mid)] = desc
    return rows


COMM_CLIENT = _rows("""
98 | agent, text 138
""")
COMM_SERVER = _rows("""
261 | u32
""")
TRADE_CLIENT = _rows("""
0 | u32
1 |
2 | u32, u8
3 | u32
4 |
5 | u32, u8
6 |
7 |
""")
TRADE_SERVER = _rows("""
0 | u32
1 | u8
2 | u8, u32
3 | u32
4 | u32, u8
5 | u32
6 |
7 |
8 |
9 |
""")
assert COMM_CLIENT[98] == [98, 0x10, 0x8A17] and COMM_SERVER[261] == [261, 0x404]
assert set(TRADE_CLIENT) == set(range(8)) and set(TRADE_SERVER) == set(range(10))


def write_words(path):
    with open(path + ".tmp", "w") as out:
        out.write("// Written by tools/peers/commproto.py --words: do not edit.\n")
        for rows, name in ((COMM_CLIENT, "COMM_CLIENT"), (COMM_SERVER, "COMM_SERVER"),
                           (TRADE_CLIENT, "TRADE_CLIENT"), (TRADE_SERVER, "TRADE_SERVER")):
            out.write("#define PEER_%s_ROWS \\\n" % name)
            for mid in sorted(rows):
                desc = rows[mid]
                out.write("    {%d, %d, {%s}}, \\\n" % (mid, len(desc), ", ".join("0x%x" % w for w in desc)))
            out.write("\n")
    os.replace(path + ".tmp", path)


def _text(text, chars):
    units = [ord(c) for c in text][:chars - 1]
    return struct.pack("<%dH" % chars, *(units + [0] * (chars - len(units))))


def _record(selector, data):
    return struct.pack("<HH", selector, len(data)) + data


# The fuzz target's selectors (selector % 20).
CHAT_SELECTOR = {38: 0, 44: 1, 45: 2, 46: 3, 47: 4, 48: 5, 49: 6, 50: 7}
FORWARD_SELECTOR = 8
TRADE_SELECTOR = 9
FILTER_SELECTOR = 19
# Text id 500 as one value word (0x100 + 500), then the terminator.
CODED_500 = struct.pack("<2H", 0x100 + 500, 0)


def fuzz_seeds():
    whisper = struct.pack("<I", 0) + _text("Bea", 20) + CODED_500
    notice = struct.pack("<II", 28, 3) + _text("Bea", 512) + _text("text", 512)
    seeds = [
        _record(CHAT_SELECTOR[45], whisper) + _record(0x8000 | CHAT_SELECTOR[45], whisper),
        _record(CHAT_SELECTOR[46], notice) + _record(CHAT_SELECTOR[46], struct.pack("<I", 231)),
        _record(CHAT_SELECTOR[47], struct.pack("<I", 4)) +
        _record(CHAT_SELECTOR[48], bytes(range(16))) +
        _record(CHAT_SELECTOR[49], struct.pack("<I", 44) + _text("Hal", 20)) +
        _record(CHAT_SELECTOR[50], struct.pack("<I", 31)) + _record(CHAT_SELECTOR[38], b""),
        _record(0x2000 | FORWARD_SELECTOR, _text("line", 8)) +
        _record(FORWARD_SELECTOR, struct.pack("<I", 0)),
        _record(TRADE_SELECTOR + 0, struct.pack("<I", 42)) +
        _record(TRADE_SELECTOR + 4, struct.pack("<II", 9, 3)) +
        _record(TRADE_SELECTOR + 3, struct.pack("<I", 500)) +
        _record(TRADE_SELECTOR + 2, struct.pack("<II", 0, 1)) +
        _record(TRADE_SELECTOR + 1, struct.pack("<I", 0)) +
        _record(TRADE_SELECTOR + 7, b"") + _record(TRADE_SELECTOR + 9, b""),
        _record(FILTER_SELECTOR, ("wab\0aqu\0\0\0ab. squid").encode("utf-16-le")),
    ]
    return seeds


def write_fuzz_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    for seed in fuzz_seeds():
        with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()), "wb") as out:
            out.write(seed)


def main(argv):
    if len(argv) == 3 and argv[1] == "--words":
        write_words(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
