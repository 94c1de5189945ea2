"""The comm and trade protocols as the game server speaks them, written from
the protocols' field notation apart from the client's descriptions:

    comm:  client 98 {agent, text 138}; server 261 {u32 index}
    trade: client 0-7; server 0-9

    commproto.py --words PATH     the rows' words as C++ initialisers

Standard library only.
"""
import os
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


def main(argv):
    if len(argv) == 3 and argv[1] == "--words":
        write_words(argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
