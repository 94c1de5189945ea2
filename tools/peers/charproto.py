"""The character protocol's client messages as the game server reads them:
the protocol's table of the 86 client-to-server messages in its own field
notation, turned into message descriptions, and a text rendering of decoded
messages for the tests. Written from the protocol's description, apart from
the client code.

Notation: int8, int16, int32 (integers of 1, 2 and 4 bytes), dword (4 bytes),
point (two 32-bit floats), vec3 (three 32-bit values), text[n] (16-bit length
below n, then UTF-16 units), list[n] (16-bit count up to n, then 4-byte
values), bytes[n] (16-bit count up to n, then bytes). The size is the packed
argument block a sender builds: the 32-bit id, then every field unpacked
(integers as 4 bytes, a point as 8, a text[n] as 2n, a list[n] as 4 + 4n, a
bytes[n] as 4 + n).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

# id | fields | block size
TABLE = """
12 | dword agent, int32 sequence, int32 attribute | 16
13 | dword agent, int32 sequence, int32 attribute | 16
14 | dword agent, list[16] attribute ids, list[16] ranks | 144
15 | int32 quest | 8
16 | int32 quest | 8
17 | none | 4
18 | int32 quest, int8 flag | 12
19 | dword agent, int32 AI mode | 12
20 | dword agent, dword target agent | 12
21 | dword agent | 8
22 | int32 value | 8
23 | dword agent, int32 hot key | 12
24 | dword agent, point position, int32 plane | 20
25 | point position, int32 plane | 16
26 | dword agent, int32 skill id, int32 skill copy index, dword target agent | 20
27 | dword agent, int32 skill id, int32 skill copy index | 16
28 | int16 hero | 8
29 | int16 hero | 8
30 | int8 value | 8
31 | dword agent, int32 value | 12
32 | dword agent, int32 value | 12
33 | int8 action, dword agent | 12
34 | dword agent, int32 skill id | 12
35 | dword agent, int32 item, int32 item | 16
36 | dword target agent, int8 call-out flag | 12
37 | dword skill id, int32 skill copy index, int32 target agent, int8 flag | 20
38 | none | 4
39 | int32 value | 8
40 | int32 quest | 8
41 | int32 value, list[16] knots | 76
42 | int32 value, int8 flag | 12
44 | none | 4
45 | int32 value | 8
46 | int32 item | 8
47 | dword agent, int32 item | 12
48 | int8 slot | 8
49 | dword agent | 8
50 | int32 service, int8 cost, list[4] items | 32
51 | int32 value, int8 value, int32 amount | 16
52 | int32 value, text[32] guild name, text[6] guild tag | 84
53 | int32 value, list[4] items | 28
54 | int32 value, int8, int8, int8, int8, int8, int16, int8 | 36
55 | dword target agent, int8 call-out flag | 12
56 | int32 value, list[4] items | 28
57 | int32 tagged id | 8
58 | int32 skill id | 8
59 | point position, int32 plane, point direction, int32 direction code | 28
60 | point position, int32 plane | 16
61 | dword target agent, int8 call-out flag | 12
62 | int32 target angle, int32 rate factor | 12
63 | dword agent, int8 profession | 12
64 | dword agent | 8
65 | int8 value | 8
66 | int32 value | 8
67 | bytes[256] data | 264
68 | int32 skill id, int32 skill copy index, dword target agent, int8 flag | 20
69 | point position, int32 plane | 16
70 | point position, int32 plane | 16
71 | dword agent | 8
72 | int8 transaction kind, int32 gold given, list[16] items given, int32 gold received, list[16] items received | 152
73 | int8 transaction kind | 8
74 | int8 transaction kind, int8 flag, int32 gold given, list[16] items given, int32 gold received, list[16] items received | 156
75 | int8 transaction kind, int32 gold given, list[16] items given, bytes[16] quantities given, int32 gold received, list[16] items received, bytes[16] quantities received | 192
76 | int8 transaction kind, text[122] text | 252
77 | int8 value, int16 value, int8 value | 16
78 | dword agent, int8 value, int16 value, int8 value | 20
79 | dword target agent, int8 call-out flag | 12
80 | dword agent, int32 value | 12
81 | int32 value | 8
82 | int32, int32, int8, int8, int8, int8, int8 | 32
83 | int32 appearance | 8
84 | int16 hero, int32 value | 12
85 | int32 value, int32 value | 12
86 | int32 value | 8
87 | none | 4
88 | none | 4
89 | int32 skill id | 8
90 | dword agent, int32 hot key, int32 skill id, int32 skill copy index | 20
91 | dword agent, list[8] skill ids | 44
92 | dword agent, int32 skill id, int32 copy index, int32 skill id, int32 copy index | 24
93 | dword agent, int32 skill id, int32 copy index, int32 hot key | 20
94 | int8 value, int8 value | 12
95 | text[32] name | 68
96 | text[32] name, int8 vote | 72
190 | text[32] name, int8 vote | 72
191 | dword agent, dword agent | 12
"""


def _notation(field):
    """(kind, n) of one field of the table."""
    token = field.split()[0]
    if "[" in token:
        kind, n = token[:-1].split("[")
        return kind, int(n)
    return token, 0


def _words(kind, n):
    if kind == "int8":
        return [mp.field(mp.INT, 0, 1)]
    if kind == "int16":
        return [mp.field(mp.INT, 0, 2)]
    if kind == "int32":
        return [mp.field(mp.INT, 0, 4)]
    if kind == "dword":
        return [mp.field(mp.DWORD_ALT, 1)]
    if kind == "point":
        return [mp.field(mp.DWORD2, 1)]
    if kind == "vec3":
        return [mp.field(mp.DWORD3)]
    if kind == "text":
        return [mp.field(mp.STRING, 1, n)]
    if kind == "list":
        return [mp.field(mp.VAR_COUNT, 2, n), mp.field(mp.VAR_BLOB)]
    if kind == "bytes":
        return [mp.field(mp.VAR_COUNT, 0, n), mp.field(mp.VAR_BLOB)]
    raise ValueError("notation %r" % kind)


def _block_bytes(kind, n):
    return {"int8": 4, "int16": 4, "int32": 4, "dword": 4, "point": 8, "vec3": 12}.get(kind) or \
        {"text": 2 * n, "list": 4 + 4 * n, "bytes": 4 + n}[kind]


def _parse():
    rows = {}
    for line in TABLE.strip().splitlines():
        mid, fields, size = (part.strip() for part in line.split("|"))
        kinds = [] if fields == "none" else [_notation(f.strip()) for f in fields.split(",")]
        desc = [int(mid)]
        for kind, n in kinds:
            desc += _words(kind, n)
        if 4 + sum(_block_bytes(k, n) for k, n in kinds) != int(size):
            raise ValueError("message %s: the fields do not make %s bytes" % (mid, size))
        rows[int(mid)] = (desc, kinds)
    return rows


ROWS = _parse()
# The client rows as a server's decoder takes them.
CLIENT_ROWS = {mid: desc for mid, (desc, _) in ROWS.items()}
assert len(CLIENT_ROWS) == 86


def _float(word):
    return "{:g}".format(struct.unpack("<f", struct.pack("<I", word))[0])


def render(mid, values):
    """One decoded message as text: the id, then each field (integers in
    decimal, points as (x,y), texts quoted, lists and byte lists as [a,b])."""
    _, kinds = ROWS[mid]
    out = [str(mid)]
    k = 0
    for kind, _ in kinds:
        v = values[k]
        if kind in ("list", "bytes"):
            data = values[k + 1]
            if kind == "list":
                items = struct.unpack("<%dI" % (len(data) // 4), data)
            else:
                items = list(data)
            out.append("[" + ",".join(str(x) for x in items) + "]")
            k += 2
            continue
        if kind == "point":
            out.append("(%s,%s)" % (_float(v[0]), _float(v[1])))
        elif kind == "vec3":
            out.append("(%d,%d,%d)" % v)
        elif kind == "text":
            out.append('"%s"' % v)
        else:
            out.append(str(v))
        k += 1
    return " ".join(out)
