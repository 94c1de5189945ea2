#!/usr/bin/env python3
"""A test auth server: protocol 3 after the client's clear hello and the key
agreement, with the tables of authproto.py.

    authpeer.py --port-file PATH

Listens on 127.0.0.1, writes "PORT" to PATH (whole, then renamed) and takes
the first connection as its control connection: it ends itself when that one
closes. Every later connection is a client: the 16-byte clear hello
(0x000C0400), the key agreement (server half, RC4 both ways), then messages.

The client's first message (1) names the script in its user-name field:
words separated by spaces, the first the script's name. After the client's
message 2 the server sends its hello {CHALLENGE, HELLO_VALUE, 3, 4}.

Every message the client sends is decoded against the client table (bit 15
of the id word masked; anything else ends the connection) and reported back
as server texts (message 13, first field REPORT, second field the chunks
still to come, then two 255-character pieces): "id:field,field,..." with
integers in decimal, blocks in hex, texts as they are and variable blocks in
hex. Card purchases (54) report the decrypted card block in place of the
block. Then the request is answered as the script says:

  normal [N]  answers every request (catalogue: N entries, default 2)
  session     sends session info (17) twice, then serves as normal
  drop        closes when a transaction's request arrives
  datafile M  sends the server data file: good, badcrc, empty, big, bigsize
  friends     sends the friend notices, records and list ends
  cart        answers the cart (43) with unequal counts
  hostile K R session info, then a broken message: K 0 truncated (then
              closes), 1 oversized, 2 id with bit 15 set, 3 unknown id R
  random S    session info, then valid and damaged messages from seed S;
              closes
"""
import argparse
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import authproto as ap  # noqa: E402
import msgproto as mp  # noqa: E402
import peerserve  # noqa: E402
from peerserve import recv_exact  # noqa: E402
import portalproto  # noqa: E402
import gen_qlo_vectors as qlo  # noqa: E402

AUTH_HELLO = 0x000C0400
CHALLENGE = 0x5EED1234
HELLO_VALUE = 0xC0FFEE
REPORT = 0x52455054
ACCOUNT = "Tester@Example.com"
PASSWORD = "old secret"
ERROR_BAD_PROOF = 213
ERROR_BAD_TOKEN = 227
PRICE = [11, 12, 13, 0x3FC00000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000]
DISTRICTS = [(0, 5), (3, 7), (10, 1), (11, 100), (200, 2)]
CONTENT = struct.pack("<8H", 1, 2, 3, 4, 5, 6, 0xFFFF, 8)


def render(value):
    if isinstance(value, int):
        return str(value)
    if isinstance(value, tuple):
        return ",".join(str(v) for v in value)
    if isinstance(value, (bytes, bytearray)):
        return value.hex()
    if isinstance(value, str):
        return value
    if isinstance(value, list):
        return "[" + ";".join(render(v) for v in value) + "]"
    return "-"


class AuthLink(peerserve.ServerLink):
    def __init__(self, conn):
        super().__init__(conn, ap.CLIENT, ap.SERVER)

    def report(self, line):
        pieces = [line[k:k + 510] for k in range(0, len(line), 510)] or [""]
        for n, piece in enumerate(pieces):
            self.send(13, [REPORT, len(pieces) - 1 - n, piece[:255], piece[255:]])


def session_info(link):
    link.send(17, [0, 1, 2, bytes(8), bytes(8), bytes(16), bytes(16), 3, None, b"", 0, 4])


def data_file(mode):
    contents = bytes((k * 7) & 0xFF for k in range(300))
    crc = zlib.crc32(contents)
    if mode == "empty":
        return struct.pack("<II", 0, 0)
    if mode == "badcrc":
        return struct.pack("<II", len(contents), crc ^ 1) + contents
    if mode == "bigsize":
        return struct.pack("<II", 0x8001, crc) + contents
    if mode == "big":
        return struct.pack("<II", 300, crc) + bytes(50000)
    return struct.pack("<II", len(contents), crc) + contents


def send_data_file(link, mode):
    data = data_file(mode)
    for k in range(0, len(data), 4000):
        link.send(23, [None, data[k:k + 4000]])
    link.send(23, [None, b""])


def send_friends(link):
    uid = bytes(range(16))
    link.send(11, [1, uid, "Ally", "Note"])
    link.send(32, [2, 3, 4, 5, "Online"])
    link.send(33, [6, 7, 8, 9, "Offline"])
    link.send(12, [10, "Sender", "a message"])
    link.send(13, [11, 12, "first", "second"])
    day_minute = (600 << 16) | 44000
    link.send(16, [13, day_minute, uid, "Friend", "Other", "text"])
    link.send(18, [14, day_minute, bytes([9]) * 16, "Added", "Other", "more"])
    link.send(19, [5])
    link.send(19, [0])


def answer(link, mid, values, state):
    """The replies of the normal script to one request."""
    if mid in (0, 1, 2, 15, 22, 35, 14, 17, 38, 13):
        return
    trans = values[0]
    done = [trans, 0]
    if mid == 5:
        nonce, proof, digest, new = values[1], values[2], values[3], values[4]
        ok = proof == ap.proof(nonce, CHALLENGE, ap.password_digest(ACCOUNT, PASSWORD))
        ok = ok and digest == ap.password_digest(new or ACCOUNT, PASSWORD)
        link.send(3, [trans, 0 if ok else ERROR_BAD_PROOF])
    elif mid == 25:
        nonce, proof = values[1], values[2]
        ok = proof == ap.proof(nonce, CHALLENGE, ap.password_digest(ACCOUNT, PASSWORD))
        link.send(3, [trans, 0 if ok else ERROR_BAD_PROOF])
    elif mid == 33:
        state["upload"] = [trans, values[1], b""]
    elif mid == 32:
        upload = state.get("upload")
        upload[2] += values[2]
        if len(upload[2]) >= upload[1]:
            link.report("upload:%d:%s" % (upload[1], upload[2].hex()))
            link.send(3, done)
    elif mid == 56:
        ok = portalproto.token_is_valid(values[1], values[2])
        link.send(3, [trans, 0 if ok else ERROR_BAD_TOKEN])
    elif mid == 21:
        link.send(14, [trans, 99, None, CONTENT])
    elif mid == 11:
        link.send(26, [trans, [list(p) for p in DISTRICTS]])
    elif mid in (12, 26, 27):
        if mid == 26:
            link.send(10, [trans, 3, bytes([5]) * 16, "Reply"])
        link.send(4, [trans, "Peer Name"])
        link.send(3, done)
    elif mid in (31, 36):
        link.send(28, [trans, 77 if mid == 31 else 78])
        link.send(3, done)
    elif mid == 54:
        link.send(28, [trans, 79])
        link.send(30, [trans] + PRICE)
        link.send(3, done)
    elif mid == 51:
        link.send(30, [trans] + PRICE)
        link.send(3, done)
    elif mid == 52:
        link.send(36, [trans, 5, 0x3FC00000, "ab", "name", "cur"])
        link.send(3, done)
    elif mid == 43:
        ids, quantities = values[2], values[4]
        if state["script"][0] == "cart":
            link.send(31, [trans, None, ids[:8], None, quantities[:4]])
        else:
            link.send(30, [trans] + PRICE)
            link.send(31, [trans, None, ids[:64], None, quantities[:64]])
        link.send(3, done)
    elif mid == 53:
        link.send(38, [trans, 42])
        link.send(3, done)
    elif mid in (39, 48):
        entries = int(state["script"][1]) if len(state["script"]) > 1 else 2
        for n in range(entries):
            blocks = [struct.pack("<4f", *(float(n + b * 4 + c) for c in range(4)))
                      for b in range(3)]
            link.send(35, [trans, 1000 + n] + blocks + ["entry%d" % n])
        link.send(29, [trans, 21, 22])
    else:
        link.send(3, done)


def broken(kind, mid):
    if kind == 3:
        return struct.pack("<H", mid)
    valid = mp.encode(ap.SERVER[mid], ap.sample(mid))
    if kind == 0:
        return valid[:-1]
    if kind == 1:
        over = ap.oversized(mid)
        return over if over is not None else valid + struct.pack("<H", 0x7FFF)
    return struct.pack("<H", mid | 0x8000) + valid[2:]


def damaged(rng):
    rows = sorted(ap.SERVER)
    out = b""
    for _ in range(rng.randrange(4)):
        mid = rng.choice(rows)
        if mid != 1:
            out += mp.encode(ap.SERVER[mid], ap.sample(mid))
    mid = rng.choice(rows)
    msg = bytearray(mp.encode(ap.SERVER[mid], ap.sample(mid)))
    choice = rng.randrange(4)
    if choice == 0:
        for _ in range(1 + rng.randrange(3)):
            msg[rng.randrange(len(msg))] ^= 1 + rng.randrange(255)
    elif choice == 1:
        del msg[rng.randrange(len(msg)):]
    elif choice == 2:
        msg += bytes(rng.randrange(256) for _ in range(1 + rng.randrange(600)))
    else:
        msg[0:2] = struct.pack("<H", rng.randrange(0x10000))
    return out + bytes(msg)


def describe(mid, values):
    if mid == 54:
        values = list(values)
        try:
            plain = qlo.oaep_decrypt(values[6]).decode("utf-8")
        except ValueError as error:
            plain = "undecryptable (%s)" % error
        values[6] = plain
        return "%d:%s" % (mid, ",".join(v if k == 6 else render(v)
                                         for k, v in enumerate(values)))
    return "%d:%s" % (mid, ",".join(render(v) for v in values))


def serve_auth(conn):
    link = AuthLink(conn)
    mid, values = link.read()
    if mid != 1:
        return
    script = (values[0] or "normal").split()
    state = {"script": script}
    link.report(describe(mid, values))
    while True:
        mid, values = link.read()
        link.report(describe(mid, values))
        if mid == 2:
            link.send(1, [CHALLENGE, HELLO_VALUE, 3, 4])
            name = script[0]
            if name in ("session", "hostile", "random"):
                session_info(link)
                if name == "session":
                    session_info(link)
            if name == "datafile":
                send_data_file(link, script[1])
            elif name == "friends":
                send_friends(link)
            elif name == "hostile":
                link.send_clear(broken(int(script[1]), int(script[2])))
                if script[1] == "0":
                    return
            elif name == "random":
                link.send_clear(damaged(random.Random(int(script[1]))))
                return
            continue
        if script[0] == "drop" and mid not in (0, 1, 2, 15, 22, 35):
            return
        answer(link, mid, values, state)


def serve_client(conn):
    with conn:
        try:
            hello = recv_exact(conn, 16)
            if struct.unpack("<I", hello[:4])[0] != AUTH_HELLO:
                return
            serve_auth(conn)
        except (EOFError, mp.DecodeError, ConnectionError):
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    peerserve.serve(args.port_file, serve_client)
    return 0


if __name__ == "__main__":
    sys.exit(main())
