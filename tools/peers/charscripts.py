"""The test server's scripts of the character, account, item and gadget
clients together (gcpeer.py scripts 45 to 49).

    45 hostile messages of the four clients: from the seed in word 2, word 3
      rounds of server messages drawn from the character (charproto.py),
      account (accountproto.py), item (itemproto.py) and gadget (GADGET_ROWS
      below) rows: valid, with one field at an edge value, with bytes
      flipped, truncated, with extra bytes or a changed id; then text 14
      {END_ID, LAST_PART, "END", ""}, and serves until the client closes.

The gadget rows are read from the protocol's description of the gadget
messages (262 to 276), apart from the client code. Standard library only.
"""
import random
import struct

import accountproto
import charproto
import itemproto
import msgproto as mp

SCRIPT_HOSTILE = 45
SCRIPTS = (SCRIPT_HOSTILE,)

END_ID = 0xFFFF
LAST_PART = 0x80000000

_U8 = mp.field(mp.INT, 0, 1)
_U16 = mp.field(mp.INT, 0, 2)
_U32 = mp.field(mp.INT, 0, 4)
_DW = mp.field(mp.DWORD)
_NAME = mp.field(mp.STRING, 1, 32)
_TEXT = mp.field(mp.STRING, 1, 122)

# Gadget id, values, texts, prop ids, key indices, open bits and masks, team
# tokens, states.
GADGET_ROWS = {
    262: [262, _DW, _U32, _U32, _U8, _NAME],
    263: [263, _DW],
    264: [264, _U32, _TEXT],
    265: [265, _U8, _TEXT, _U32, _U16],
    266: [266, _TEXT],
    267: [267, _U32],
    268: [268, _U32],
    269: [269, _U16, _U8, _U32],
    270: [270, _U16, _U8],
    271: [271, _U16, _U32],
    272: [272, _U16, _U32, _U32],
    273: [273, _U32, _U8],
    274: [274, _U32, _NAME],
    275: [275, _U32, _U32],
    276: [276, _U32, _U32],
}

ROWS = {**charproto.SERVER_ROWS, **accountproto.SERVER_ROWS, **itemproto.SERVER_ROWS,
        **GADGET_ROWS}

_EDGES = [0, 1, 7, 8, 25, 26, 255, 3433, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF]


def _number(rng, width):
    return rng.choice(_EDGES + [rng.randrange(1 << (8 * width))]) & ((1 << (8 * width)) - 1)


def _values(rng, fields):
    """Values for the field words of one message or structure element."""
    values = []
    k = 0
    while k < len(fields):
        w = fields[k]
        t = mp.ftype(w)
        if t in (mp.DWORD, mp.DWORD_ALT):
            values.append(_number(rng, 4))
        elif t in (mp.DWORD2, mp.DWORD3):
            values.append(tuple(_number(rng, 4) for _ in range(mp.FIXED[t])))
        elif t in (mp.INT, mp.INT_ALT):
            values.append(_number(rng, mp.fcount(w)))
        elif t in (mp.BLOB, mp.BLOB_ALT):
            values.append(bytes(rng.randrange(256) for _ in range(mp.fcount(w))))
        elif t == mp.STRING:
            n = rng.choice([0, 1, mp.fcount(w) - 1, rng.randrange(max(1, mp.fcount(w)))])
            values.append("".join(chr(0x41 + rng.randrange(26)) for _ in range(max(0, n))))
        elif t == mp.VAR_COUNT:
            room = mp.fcount(w)
            element = 1 << mp.fexp(w)
            count = rng.choice([0, 1, room, rng.randrange(room + 1)])
            values.append(None)
            values.append(bytes(rng.randrange(256) for _ in range(count * element)))
            k += 2
            continue
        elif t == mp.STRUCT:
            elem = fields[k + 1:]
            count = rng.choice([0, 1, rng.randrange(min(mp.fcount(w), 8) + 1)])
            values.append([_values(rng, elem) for _ in range(count)])
            return values
        else:
            values.append(0)
        k += 1
    return values


def hostile_message(rng):
    """One server message of the four clients: valid, or damaged in one way."""
    mid = rng.choice(sorted(ROWS))
    desc = ROWS[mid]
    try:
        msg = bytearray(mp.encode(desc, _values(rng, desc[1:])))
    except (ValueError, AssertionError, OverflowError):
        msg = bytearray(struct.pack("<H", mid))
    choice = rng.randrange(6)
    if choice == 1:
        for _ in range(1 + rng.randrange(4)):
            msg[rng.randrange(len(msg))] ^= 1 + rng.randrange(255)
    elif choice == 2:
        del msg[rng.randrange(len(msg)):]
    elif choice == 3:
        msg += bytes(rng.randrange(256) for _ in range(1 + rng.randrange(64)))
    elif choice == 4:
        msg[0:2] = struct.pack("<H", rng.randrange(0x10000))
    return bytes(msg)


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_HOSTILE:
        rng = random.Random(arg1)
        out = b""
        for _ in range(arg2):
            out += hostile_message(rng)
            if len(out) > 4096:
                link.send_clear(out)
                out = b""
        link.send_clear(out)
        link.send(14, [END_ID, LAST_PART, "END", ""])
        link.drain()
