"""The test server's scripts of the character, account, item and gadget
clients together (gcpeer.py scripts 45 to 49) and the walking controller's
script 104 (its docstring is run_walk's).

    45 hostile messages of the four clients: from the seed in word 2, word 3
      rounds of server messages drawn from the character (charproto.py),
      account (accountproto.py), item (itemproto.py) and gadget (GADGET_ROWS
      below) rows: valid, with one field at an edge value, with bytes
      flipped, truncated, with extra bytes or a changed id; then text 14
      {END_ID, LAST_PART, "END", ""}, and serves until the client closes.

    46 a whole session: the map entry of session_entry (the player's team
      token, the account name,
      the player, a monster's class, professions, attributes, the skill bar
      with the skill of word 2, a hero, the quest, the player's inventory
      with a bag and an item, gadget rows and a gadget text), attribute
      word 3 of the player shown at rank 0, then text 14 {MAP_ID, LAST_PART,
      "MAP", ""}. Then it reads the client's commands and checks each one
      against session_commands in order (use the skill on the monster, walk
      to a point, stop where the agent stands, move the item, raise the
      attribute), answering each with text 14 {id, LAST_PART, "OK" or
      "WRONG <what came> WANT <what was due>", ""}; a client message that
      is not the next command is answered "WRONG". After the raise it
      confirms it as a server does (rank 1, the points left, the
      acknowledgement of the raise's sequence), sends text 14 {DONE_ID,
      LAST_PART, "DONE", ""} and drops the connection.

The gadget rows are read from the protocol's description of the gadget
messages (262 to 276), apart from the client code. Standard library only.
"""
import random
import socket
import struct

import accountproto
import charproto
import itemproto
import missionproto
import msgproto as mp

SCRIPT_HOSTILE = 45
SCRIPT_SESSION = 46
SCRIPT_WALK = 104
SCRIPTS = (SCRIPT_HOSTILE, SCRIPT_SESSION, SCRIPT_WALK)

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


# ---------------------------------------------------------------------------
# The whole session (script 46).

MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45
# Who is who on the map: player 3 controls agent 10; agent 11 is a monster of
# class index 1, agent 12 the hero 5; the player's inventory 60 holds bag 10
# in bag slot 0 with item 7 in its slot 0.
PLAYER, AGENT, MONSTER_AGENT, HERO, HERO_AGENT = 3, 10, 11, 5, 12
INVENTORY, BAG, ITEM = 60, 10, 7
QUEST, GADGET = 7, 4
POINTS_AVAIL, POINTS_TOTAL = 30, 100
TEAM = 2


def _f32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def session_entry(skill, attrib):
    """The map entry: (protocol module, id, values) in the order a server
    sends them."""
    c, i, g = "char", "item", "gadget"
    return [
        (c, 241, [TEAM]),
        (c, 48, ["Kestrel", 1, 2, 3, 4, 5, 6]),
        (c, 174, ["Aldric Vane"]),
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (c, 85, [1, 0, 0, 0, 0, 0, 4, 12, ""]),
        (c, 182, [AGENT, 1, 2, 0]),
        (c, 55, [AGENT, POINTS_AVAIL, POINTS_TOTAL]),
        (c, 59, [AGENT, attrib, 0, 0]),
        (c, 217, [AGENT, [skill, 0, 0, 0, 0, 0, 0, 0], [0] * 8, 1]),
        (c, 114, [HERO, 20, 1, 2, 10, 11, 12, 0]),
        (c, 113, [HERO, HERO_AGENT, 400, 1]),
        (c, 72, [QUEST, (_f32(64.0), _f32(-32.0)), 0, 200, 0, "", "", "", 0]),
        (i, 323, [INVENTORY, 0]),
        (i, 318, [INVENTORY, 1, 0, BAG, 20, 0]),
        (i, 349, [ITEM, 1001, 0, 0, 0, 0, 0, 0, 40]),
        (i, 317, [INVENTORY, ITEM, BAG, 0]),
        (g, 262, [GADGET, 11, 0, 7, "Lever"]),
        (g, 264, [9, "Hello"]),
    ]


def session_commands(skill, attrib):
    """The client messages due, rendered as the server reads them; the raise
    carries the first sequence of the agent's attributes, 0."""
    return [
        "68 %d 0 %d 0" % (skill, MONSTER_AGENT),
        "60 (100,200) 0",
        "69 (10,10) 0",
        "112 %d %d 2" % (ITEM, BAG),
        "13 %d 0 %d" % (AGENT, attrib),
    ]


def encode(module, mid, values):
    if module == "char":
        return mp.encode(charproto.SERVER_ROWS[mid], charproto.wire_values(mid, values))
    if module == "item":
        return itemproto.wire(mid, values)
    return mp.encode(GADGET_ROWS[mid], values)


def render(mid, values):
    if mid in charproto.CLIENT_ROWS:
        return charproto.render(mid, values)
    return " ".join(str(v) for v in [mid] + list(values))


def check_commands(link, due, render_message=None):
    """Reads the client's messages until each of due (rendered, by
    render_message when given) came in order, answering each message text 14
    {id, LAST_PART, "OK" or "WRONG <what came> WANT <what was due>", ""}."""
    k = 0
    while k < len(due):
        mid, values = link.read()
        got = (render_message or render)(mid, values)
        if got == due[k]:
            link.send(14, [mid, LAST_PART, "OK", ""])
            k += 1
        else:
            link.send(14, [mid, LAST_PART, ("WRONG %s WANT %s" % (got, due[k]))[:255], ""])


def run_session(link, skill, attrib):
    for module, mid, values in session_entry(skill, attrib):
        link.send_clear(encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    check_commands(link, session_commands(skill, attrib))
    # The raise confirmed: the rank the server holds, the points left after
    # its cost, and the acknowledgement of sequence 0.
    for mid, values in ((59, [AGENT, attrib, 1, 1]), (56, [AGENT, POINTS_AVAIL - 1]),
                        (54, [AGENT, 0])):
        link.send_clear(encode("char", mid, values))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.conn.shutdown(socket.SHUT_WR)
    link.drain()


# The walking script's texts: the map is entered, the right taken away.
WALK_MAP_ID = 0x57414C4B
WALK_RIGHTS_ID = 0x52494748


def run_walk(link):
    """Script 104: the player is a game master (message 365 {4}), of team
    TEAM (message 241), player 3 controls agent 10 (message 88), then text 14 {WALK_MAP_ID, LAST_PART,
    "MAP", ""}. Each client message is decoded and answered text 14 {id,
    LAST_PART, its rendering, ""} until the agent action 36; then message 365
    {0} takes the right away and text 14 {WALK_RIGHTS_ID, LAST_PART,
    "RIGHTS", ""} follows. It serves until the client closes."""
    link.send_clear(missionproto.encode(365, [4]))
    link.send_clear(encode("char", 241, [TEAM]))
    link.send_clear(encode("char", 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]))
    link.send(14, [WALK_MAP_ID, LAST_PART, "MAP", ""])
    while True:
        mid, values = link.read()
        try:
            text = render(mid, values)
        except Exception as error:  # noqa: BLE001 - said to the client, which fails on it
            text = "UNRENDERED %r %r" % (error, values)
        link.send(14, [mid, LAST_PART, text[:255], ""])
        if mid == 36:
            break
    link.send_clear(missionproto.encode(365, [0]))
    link.send(14, [WALK_RIGHTS_ID, LAST_PART, "RIGHTS", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_WALK:
        run_walk(link)
        return
    if script == SCRIPT_SESSION:
        run_session(link, arg1, arg2)
        return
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
