"""The cinematic scripts of the game test server (gcpeer.py): the game
server's cinematic messages 253 to 260 and the client's skip vote 97, with
the scripts written by tools/content/gen_cine_scripts.py (apart from the client's
parser).

Scripts (the play request's a; b and c are the arguments):
  43 cinematic session: 256 {0}; the scene in 259 chunks of 1024 bytes and
    the final empty chunk; 257 for two actors; 258; 254 {1, 3}; 255 {0};
    text 14 {STEP_ID, 0 | LAST_PART, "STEP", ""}. Then reads until the
    client's skip vote 97 and answers it with text 14 {97, LAST_PART, "SKIP",
    ""}. With b = 0 it then sends 255 {1}, 260 and text 14 {STEP_ID, 1 | LAST_PART,
    "STEP", ""} and serves until the client closes; with b = 1 it closes the
    connection in the middle of the scene instead.
  44 hostile cinematic messages: from the seed b, c rounds of cinematic
    messages out of order and with bad values (groups without a script or
    beyond the script's, begins and ends without a script or twice, actors
    with any token, chunks of any bytes, scripts cut short or damaged,
    scripts longer than the client keeps, votes while loaded); then a valid
    short scene as script 43's (after an empty chunk; without the 256, the
    votes and the skip) and
    text 14 {END_ID, LAST_PART, "END", ""}; serves until the client closes.
"""
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("content",)]
import msgproto as mp  # noqa: E402
import gen_cine_scripts as gcs  # noqa: E402

SESSION = 43
HOSTILE = 44
SCRIPTS = (SESSION, HOSTILE)

STEP_ID = 0xFFFE
END_ID = 0xFFFF
LAST_PART = 0x80000000
SKIP = 97
CHUNK = 1024


def _int(width):
    return mp.field(mp.INT, 0, width)


# The cinematic rows as the server sees them: the skip vote ...
CLIENT_ROWS = {SKIP: [SKIP]}
# ... and the eight messages of the server.
SERVER_ROWS = {
    253: [253],
    254: [254, _int(1), _int(1)],
    255: [255, _int(1)],
    256: [256, _int(1)],
    257: [257, _int(4), _int(2), mp.field(mp.STRING, 1, 80)],
    258: [258],
    259: [259, mp.field(mp.VAR_COUNT, 0, CHUNK), mp.field(mp.VAR_BLOB)],
    260: [260],
}

# The actors of the scene: token, agent, name.
ACTORS = [(1, 11, "Aldo"), (2, 12, "Bea")]


def scene():
    """The scene: group 0 shows a text at once, lets actor 1 speak at 0.5 s
    and waits until 2 s; group 1 shows a second text; group 2 (never
    started) holds 250 waits, so that the script takes three chunks."""
    w = gcs.Writer()
    for k in range(250):
        w.stmt(1, 2, k * 10, 0)
    w.stmt(23, 0, 0, 600, 30, 15, 0)
    w.stmt(34, 0, 0, "Welcome", 2)
    w.stmt(40, 0, 500, 1, "Follow me")
    w.stmt(1, 0, 2000, 0)
    w.stmt(34, 1, 0, "Later", 1)
    return bytes(w.data)


def encode(mid, values):
    return mp.encode(SERVER_ROWS[mid], values)


def chunks(data):
    """259 messages of the script: chunks of 1024 bytes, then the empty one."""
    out = b""
    for k in range(0, len(data), CHUNK):
        out += encode(259, [None, data[k:k + CHUNK]])
    return out + encode(259, [None, b""])


def scene_messages():
    out = chunks(scene())
    for token, agent, name in ACTORS:
        out += encode(257, [token, agent, name])
    return out + encode(258, [])


def run_session(link, close_mid_scene):
    link.send_clear(encode(256, [0]) + scene_messages() + encode(254, [1, 3]) +
                    encode(255, [0]))
    link.send(14, [STEP_ID, 0 | LAST_PART, "STEP", ""])
    while link.read()[0] != SKIP:
        pass
    link.send(14, [SKIP, LAST_PART, "SKIP", ""])
    if close_mid_scene:
        return
    link.send_clear(encode(255, [1]) + encode(260, []))
    link.send(14, [STEP_ID, 1 | LAST_PART, "STEP", ""])
    link.drain()


def _damaged(rng, data):
    data = bytearray(data)
    for _ in range(1 + rng.randrange(8)):
        if not data:
            break
        data[rng.randrange(len(data))] = rng.randrange(256)
    if data and rng.randrange(2):
        del data[rng.randrange(len(data)):]
    return bytes(data)


def hostile_message(rng):
    """One cinematic message, valid on the wire, out of order or with a bad
    value."""
    choice = rng.randrange(12)
    if choice == 0:
        return encode(255, [rng.choice([0, 1, 2, 7, 255])])
    if choice == 1:
        # (A name of 80 characters has no room for its end: the message
        # layer refuses it and the connection ends.)
        return encode(257, [rng.choice([0, 1, 2, 0xFFFFFFFF, rng.randrange(1 << 32)]),
                            rng.randrange(1 << 16), "n" * rng.randrange(80)])
    if choice == 2:
        return encode(258, [])
    if choice == 3:
        return encode(260, [])
    if choice == 4:
        return encode(253, [])
    if choice == 5:
        return encode(254, [rng.randrange(256), rng.randrange(256)])
    if choice == 6:
        return encode(256, [rng.randrange(2)])
    if choice == 7:
        # A chunk of random bytes, sometimes the final one.
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(CHUNK + 1)))
        return encode(259, [None, data]) + (encode(259, [None, b""]) if rng.randrange(2) else b"")
    if choice == 8:
        # A script of the writer's, damaged or cut short.
        name, data = rng.choice(sorted(gcs.scripts().items()))
        return chunks(_damaged(rng, data))
    if choice == 9:
        # A bad script id: an unknown statement kind after a valid one.
        data = bytes(gcs.Writer().stmt(34, 0, 0, "ok", 1).data)
        return chunks(data + bytes([rng.choice([0, 2, 95, 200, 255])]) + b"\0" * 8)
    if choice == 10:
        # The scene's statements in group ids the scene does not have.
        return scene_messages() + encode(255, [rng.choice([2, 3, 200])])
    return b""


def oversize():
    """A script of 300 chunks of 1024 bytes: longer than the client keeps."""
    wait = bytes(gcs.Writer().stmt(1, 0, 0, 0).data)[1:]
    body = (wait * (CHUNK // len(wait) + 1))[:CHUNK]
    return b"".join(encode(259, [None, body]) for _ in range(300)) + encode(259, [None, b""])


def run_hostile(link, seed, rounds):
    rng = random.Random(seed)
    out = oversize()
    for _ in range(rounds):
        out += hostile_message(rng)
        if len(out) > 4096:
            link.send_clear(out)
            out = b""
    link.send_clear(out)
    # A valid scene after all of it (an empty chunk first ends what was
    # sent so far): the client still plays.
    link.send_clear(encode(259, [None, b""]) + scene_messages() + encode(255, [0]) + encode(260, []))
    link.send(14, [END_ID, LAST_PART, "END", ""])
    link.drain()


def run(link_class, conn, script, arg1, arg2):
    """Runs a cinematic script on the game connection conn; link_class is
    gcpeer's link (the key agreement and the game rows)."""
    link = link_class(conn)
    link.client_rows = {**link.client_rows, **CLIENT_ROWS}
    link.server_rows = {**link.server_rows, **SERVER_ROWS}
    if script == SESSION:
        run_session(link, arg1 == 1)
    elif script == HOSTILE:
        run_hostile(link, arg1, arg2)
