"""The test server's comm and trade scripts (gcpeer.py scripts 55 and 56),
on the comm and trade protocols' own rows (commproto.py).

    55 comm and trade session: text 14 {STEP_ID, 0 | LAST_PART, "STEP", ""}
      on connect. Every comm and trade message of the client is answered
      with text 14 {id, LAST_PART, its decoded fields (render), ""}, except
      a message 98 to agent STEP_AGENT: its text is a step number k, and
      the server sends the messages of SESSION_STEPS[k], then text 14
      {STEP_ID, k | LAST_PART, "STEP", ""}. Ends at goodbye 8.
    56 hostile comm and trade messages: from the seed in word 2, word 3
      rounds of comm and trade server messages, valid, with values out of
      range, mutated, truncated, oversized or with ids without a row (an
      odd seed: only well-formed ones); then text 14 {END_ID, LAST_PART,
      "END", ""}, and serves until the client closes.

Standard library only.
"""
import random
import struct

import commproto
import msgproto as mp

SCRIPT_SESSION = 55
SCRIPT_HOSTILE = 56
SCRIPTS = (SCRIPT_SESSION, SCRIPT_HOSTILE)

STEP_ID = 0xFFFE
END_ID = 0xFFFF
LAST_PART = 0x80000000
TEXT_PART = 255
STEP_AGENT = 0x53544550  # "STEP"

# Trade server messages (commproto.TRADE_SERVER).
PROMPT, RESULT, COUNT, GOLD, ITEM, OPEN, SUBMITTED, CHANGED, CLEARED, END = range(10)
FORWARD = 261
PARTNER_ENTRIES_MAX = 256

SESSION_STEPS = [
    # 0: nothing (the connection's start).
    [],
    # 1, 2: message 261 with the oldest slot's index, and one past the ring.
    [(FORWARD, [0])],
    [(FORWARD, [16])],
    # 3: a trade prompt from player 42.
    [(PROMPT, [42])],
    # 4-7: the result of the outstanding request: done, refused, closed, busy.
    [(RESULT, [0])],
    [(RESULT, [1])],
    [(RESULT, [2])],
    [(RESULT, [3])],
    # 8: the partner's offer: gold, two entries, the count, submitted.
    [(GOLD, [700]), (ITEM, [20, 1]), (ITEM, [21, 2]), (COUNT, [0, 2]), (SUBMITTED, [])],
    # 9: a session opened by player 43 without a prompt.
    [(OPEN, [43])],
    # 10: the session's end.
    [(END, [])],
    # 11: a second open while one is open (either message), and a count
    # with another status.
    [(PROMPT, [44]), (OPEN, [45]), (COUNT, [1, 5])],
    # 12: more entries than the partner's offer holds.
    [(ITEM, [1000 + k, 1]) for k in range(PARTNER_ENTRIES_MAX + 10)],
    # 13: the partner changes the offer, then clears it.
    [(CHANGED, []), (ITEM, [30, 1]), (CLEARED, [])],
]


def client_rows():
    return {**commproto.COMM_CLIENT, **commproto.TRADE_CLIENT}


def server_rows():
    return {**commproto.COMM_SERVER, **commproto.TRADE_SERVER}


def render(mid, values):
    """A client message's decoded fields: "id v1 v2 ...", texts quoted."""
    parts = [str(mid)]
    for v in values:
        parts.append('"%s"' % v if isinstance(v, str) else str(v))
    return " ".join(parts)


def send_step(link, k):
    out = b""
    for mid, values in SESSION_STEPS[k] if 0 <= k < len(SESSION_STEPS) else []:
        out += mp.encode(link.server_rows[mid], values)
        if len(out) > 4096:
            link.send_clear(out)
            out = b""
    if out:
        link.send_clear(out)
    link.send(14, [STEP_ID, k | LAST_PART, "STEP", ""])


def run_session(link):
    send_step(link, 0)
    own = client_rows()
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        if mid not in own:
            continue
        if mid == 98 and values[0] == STEP_AGENT:
            try:
                k = int(values[1])
            except ValueError:
                k = -1
            send_step(link, k)
            continue
        link.send(14, [mid, LAST_PART, render(mid, values)[:TEXT_PART], ""])


# ---------------------------------------------------------------------------
# Hostile messages.

OUT_OF_RANGE = [0, 1, 3, 4, 15, 16, 17, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF]
SAMPLES = {
    FORWARD: [0], PROMPT: [42], RESULT: [0], COUNT: [0, 2], GOLD: [5], ITEM: [7, 1],
    OPEN: [43], SUBMITTED: [], CHANGED: [], CLEARED: [], END: [],
}


def _width(word):
    return {1: 0xFF, 2: 0xFFFF}.get(word >> 8, 0xFFFFFFFF)


def hostile_message(rng, rows, framed=False):
    """One comm or trade server message: valid, or damaged in one way;
    framed: only well-formed messages, valid or with values out of range."""
    choice = rng.choice((0, 1)) if framed else rng.randrange(6)
    if choice == 5:
        return struct.pack("<H", rng.choice([10 + 0x8000, 260, 262, 0x7FFF])) + \
            bytes(rng.randrange(256) for _ in range(rng.randrange(16)))
    mid = rng.choice(sorted(SAMPLES))
    desc = rows[mid]
    values = list(SAMPLES[mid])
    if choice == 1:
        for k, word in enumerate(desc[1:]):
            if rng.randrange(2):
                values[k] = rng.choice(OUT_OF_RANGE + [rng.randrange(300)]) & _width(word)
    msg = bytearray(mp.encode(desc, values))
    if choice == 2:
        for _ in range(1 + rng.randrange(3)):
            msg[rng.randrange(len(msg))] ^= 1 + rng.randrange(255)
    elif choice == 3:
        del msg[rng.randrange(len(msg)):]
    elif choice == 4:
        msg += bytes(rng.randrange(256) for _ in range(1 + rng.randrange(64)))
    return bytes(msg)


def send_hostile(link, seed, rounds):
    rng = random.Random(seed)
    out = b""
    for _ in range(rounds):
        out += hostile_message(rng, link.server_rows, framed=seed % 2 == 1)
        if len(out) > 4096:
            link.send_clear(out)
            out = b""
    link.send_clear(out)
    link.send(14, [END_ID, LAST_PART, "END", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_SESSION:
        run_session(link)
    elif script == SCRIPT_HOSTILE:
        send_hostile(link, arg1, arg2)
