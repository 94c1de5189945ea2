"""The test server's party scripts (gcpeer.py scripts 40 to 42), on the
party protocol's own rows (partyproto.py).

    40 party session: the own party 7 (465, two 458, 449, 446, 466, 433),
      then text 14 {STEP_ID, 0 | LAST_PART, "STEP", ""}. Every party message
      of the client is answered with text 14 {id, LAST_PART, its decoded
      fields (render), ""}; message 173 {k} also asks for SESSION_STEPS[k],
      whose messages are sent before the step's own text 14 {STEP_ID,
      k | LAST_PART, "STEP", ""}. Ends at goodbye 8.
    41 party mends: as script 40 with the steps of MEND_STEPS (server values
      that break a rule), after the own party and search entry 3.
    42 hostile party messages: from the seed in word 2, word 3 rounds of
      party server messages, valid, mutated, truncated, oversized, with
      out-of-range values or ids without a row (an odd seed: only
      well-formed ones, valid or out of range); then text 14 {END_ID,
      LAST_PART, "END", ""}, and serves until the client closes.

Standard library only.
"""
import random
import struct

import partyproto

SCRIPT_SESSION = 40
SCRIPT_MENDS = 41
SCRIPT_HOSTILE = 42
SCRIPTS = (SCRIPT_SESSION, SCRIPT_MENDS, SCRIPT_HOSTILE)

STEP_ID = 0xFFFE
END_ID = 0xFFFF
LAST_PART = 0x80000000
TEXT_PART = 255
STEP_REQUEST = 173


def battle(index, kind, event=0):
    return [index, kind, "Battle %d" % index, 5, 6, event]


# The own party 7: players 10 (flags 1) and 11 (flags 3), hero 50 of player
# 10, henchman 60; then 433 names it the own party, one that can form.
OWN_PARTY = [
    (465, [7]),
    (458, [7, 10, 1]),
    (458, [7, 11, 3]),
    (449, [7, 10, 50, 4, 9]),
    (446, [7, 60, "Henchman", 2, 3]),
    (466, [7]),
    (433, [7, 1]),
]

SESSION_STEPS = [
    # 0: the own party (sent on connect).
    OWN_PARTY,
    # 1: additions to the own party after it was built.
    [(446, [7, 61, "Other", 0, 0]), (449, [7, 11, 51, 0, 0]), (458, [7, 12, 0])],
    # 2: search mode on and battle 3 offered.
    [(440, []), (436, battle(3, 1))],
    # 3: player 11 leaves the own party.
    [(463, [7, 11])],
    # 4: party 9 invites, then withdraws the invitation.
    [(465, [9]), (466, [9]), (452, [9]), (454, [9])],
]


def _entry(sid):
    return [sid, 2, 3, 4, 5, 1, 1, "looking", "Name", 10, 11, 12, 13]


POOL_PARTIES = 1100

MEND_STEPS = [
    # 0: the own party and search entry 3 (sent on connect).
    OWN_PARTY + [(476, _entry(3))],
    # 1: 433 for a party never received.
    [(433, [40, 1])],
    # 2-7: 451-456 for parties that do not exist or are not listed.
    [(451, [40])], [(452, [40])], [(453, [7])], [(454, [7])], [(455, [40])], [(456, [40])],
    # 8-12: player messages for a party that does not exist or a player not
    # in it.
    [(458, [40, 1, 0])], [(459, [7, 99])], [(460, [40, 10])], [(461, [7, 99])],
    [(464, [7, 99, 1])],
    # 13: a second 465 while one party is being received, then a 466 that
    # names another, then the first one's end.
    [(465, [12]), (465, [8]), (466, [9]), (466, [12])],
    # 14: 466 with no party being received; 465 for party id 0.
    [(466, [13]), (465, [0])],
    # 15: battle indexes of 20 and more.
    [(434, battle(20, 1)), (434, battle(255, 1))],
    # 16: search ids past the entry table, and an empty slot.
    [(478, [500]), (479, [500, 1, 1]), (480, [500, 1, 1]), (478, [2])],
    # 17: notice codes without text (not dropped: the generic text shows).
    [(483, [8]), (484, [255])],
    # 18: more parties than the pool holds.
    [m for k in range(POOL_PARTIES) for m in ((465, [100 + k]), (466, [100 + k]))],
]


def render(mid, values):
    """A client message's decoded fields: "id v1 v2 ...", texts quoted,
    blocks in hex."""
    parts = [str(mid)]
    for (kind, _), v in zip(partyproto.CLIENT[mid][1], values):
        if kind == "block":
            parts.append(v.hex())
        elif kind == "text":
            parts.append('"%s"' % v)
        else:
            parts.append(str(v))
    return " ".join(parts)


def send_step(link, steps, k):
    out = b""
    for mid, values in steps[k] if k < len(steps) else []:
        out += partyproto.encode(mid, values)
        if len(out) > 4096:
            link.send_clear(out)
            out = b""
    if out:
        link.send_clear(out)
    link.send(14, [STEP_ID, k | LAST_PART, "STEP", ""])


def run_steps(link, steps):
    send_step(link, steps, 0)
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        if mid in partyproto.CLIENT_ROWS:
            link.send(14, [mid, LAST_PART, render(mid, values)[:TEXT_PART], ""])
            if mid == STEP_REQUEST:
                send_step(link, steps, values[0])


# ---------------------------------------------------------------------------
# Hostile messages.

OUT_OF_RANGE = [0, 1, 7, 19, 20, 21, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 1023, 1024]


def _hostile_values(rng, mid):
    values = partyproto.sample(mid)
    if mid == 470:
        return values
    for k, (kind, n) in enumerate(partyproto.SERVER[mid][1]):
        if rng.randrange(2):
            continue
        if kind in ("u8", "u16", "u32"):
            width = {"u8": 0xFF, "u16": 0xFFFF}.get(kind, 0xFFFFFFFF)
            values[k] = rng.choice(OUT_OF_RANGE + [rng.randrange(64)]) & width
        elif kind == "text":
            values[k] = "".join(chr(rng.choice([0x41, 0x5B, 0x01, 0xFFFF, 0x20]))
                                for _ in range(rng.randrange(n)))
    return values


def hostile_message(rng, framed=False):
    """One party server message: valid, or damaged in one way; framed: only
    well-formed messages, valid or with values out of range."""
    choice = rng.choice((1, 6, 7)) if framed else rng.randrange(7)
    if choice == 0:
        return struct.pack("<H", rng.choice([432, 485, 0x7FFF])) + \
            bytes(rng.randrange(256) for _ in range(rng.randrange(16)))
    mid = rng.choice(sorted(partyproto.SERVER_ROWS))
    values = _hostile_values(rng, mid) if choice in (1, 6) else partyproto.sample(mid)
    msg = bytearray(partyproto.encode(mid, values))
    if choice == 2:
        for _ in range(1 + rng.randrange(4)):
            msg[rng.randrange(len(msg))] ^= 1 + rng.randrange(255)
    elif choice == 3:
        del msg[rng.randrange(len(msg)):]
    elif choice == 4:
        # A text length or count just above its room, where the message has
        # one; else extra bytes.
        offset = 2
        for kind, n in partyproto.SERVER[mid][1]:
            if kind in ("text", "u16s"):
                msg[offset:offset + 2] = struct.pack("<H", n + 1 + rng.randrange(2) * 1000)
                break
            offset += {"u8": 1, "u16": 2, "u32": 4}[kind]
        else:
            msg += bytes(rng.randrange(256) for _ in range(1 + rng.randrange(64)))
    elif choice == 5:
        msg[0:2] = struct.pack("<H", rng.randrange(433, 485))
    return bytes(msg)


def send_hostile(link, seed, rounds):
    """An odd seed sends well-formed messages only, which the client must
    take without closing; an even one every kind of damage."""
    rng = random.Random(seed)
    out = b""
    for _ in range(rounds):
        out += hostile_message(rng, framed=seed % 2 == 1)
        if len(out) > 4096:
            link.send_clear(out)
            out = b""
    link.send_clear(out)
    link.send(14, [END_ID, LAST_PART, "END", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_SESSION:
        run_steps(link, SESSION_STEPS)
    elif script == SCRIPT_MENDS:
        run_steps(link, MEND_STEPS)
    elif script == SCRIPT_HOSTILE:
        send_hostile(link, arg1, arg2)
