#!/usr/bin/env python3
"""A test auth server: protocol 3 after the client's clear hello and the key
agreement, with the tables of authproto.py.

    authpeer.py --port-file PATH [--script WORDS] [--game-address HOST:PORT] [--log]
                [--characters NAME,NAME,...]

Listens on 127.0.0.1, writes "PORT" to PATH (whole, then renamed) and takes
the first connection as its control connection: it ends itself when that one
closes. Every later connection is a client: the 16-byte clear hello
(0x000C0400), the key agreement (server half, RC4 both ways), then messages.
A game hello (0x000C0500, 64 bytes) on the same port is a play request that
gcpeer.py's play rules answer.

The client's first message (1) names the script in its user-name field:
words separated by spaces, the first the script's name. --script gives
every client that script whatever its user name (a real client sends the
Windows user's name), --game-address puts that game server into the login
scripts' address replies, --characters replaces the login scripts'
character list (Brynja and Egil) with characters of those names (an empty
list: an account without characters), and --log
writes a line to standard error for every login (56) and its verdict, and
for a login the scripts answer, the character list and the replies sent.
After the client's
message 2 the server sends its hello {CHALLENGE, HELLO_VALUE, 3, 4}.

Every message the client sends is decoded against the client table (bit 15
of the id word masked; anything else ends the connection) and reported back
as server texts (message 13, first field REPORT, second field the chunks
still to come, then two 255-character pieces): "id:field,field,..." with
integers in decimal, blocks in hex, texts as they are and variable blocks in
hex. Card purchases (54) report the decrypted card block in place of the
block. Then the request is answered as the script says:

  normal [N]  answers every request (catalogue: N entries, default 2);
              the renames (42, 55) by the new name: "Taken Name" is
              refused with 25, "Held Name" never answered, others renamed;
              the client text "PRODUCTS id:value,..." sends the masks
              notice (24) with those product values
  storedata C D ID,ID,... [R [P/K]]  as normal, but the store data (39,
              48) has currency C, discount D and an entry per server id ID
              (or per id of a range FIRST-LAST) whose price of table t and
              currency c is ID + t / 4 + c / 16; R is the result of the
              store-opening request (29), 0 when not given; a card purchase
              (54) gets result P with currency K in its reply
  session     sends session info (17) twice, then serves as normal
  drop        closes when a transaction's request arrives
  datafile M  sends the server data file: good, badcrc, empty, big, bigsize,
              or motd T (see motdscripts.py)
  friends     sends the friend notices, records and list ends
  cart        answers the cart (43) with unequal counts
  hostile K R session info, then a broken message: K 0 truncated (then
              closes), 1 oversized, 2 id with bit 15 set, 3 unknown id R
  random S    session info, then valid and damaged messages from seed S;
              closes
  friendlist  keeps a friend table: 26 answers with 10 (a GUID made from
              the friend name), 12 with 10 for the GUID's name, 27 renames
              the GUID's friend; category 0 removes. Client texts (17)
              "FN <name> <status>" send the notice 11 for a known friend,
              "FO <name> <value>" the online notice 32.
  loginscr ..., loginfail C  the login screen's login replies: see
              loginscripts.py; the store data (39, 48) as "storedata 1 0
              3,18" gives them.
  login F     answers a login (56) whose game token the portal issued with
              the characters (7), the mode value (20), the account data
              (22), the session info (17), the 12 bytes (34) and the final
              reply F: 8 (address and territory), 27 (two values) or 3
              (F "hold": no answer at all, the login waits);
              then takes the client's copy of its login result as client
              texts (17) "LR<n>:<hex>" and reports "login-result:ok" or
              "login-result:bad <field>" after decoding it with struct.
              Select (10) answers with session info and address, territory
              changes with message 9 (37) or 8 (41); logout (13) is
              reported.
  transfer M  the transfer requests of a client going to map M: see the
              block near the end.
  checkout O [34], storeaccount  the store's checkout and account
              requests: see storescripts.py.
  noncoded    texts that are not coded text in the friend requests'
              answers and, after the client text "SWEEP", in every text
              field of every row: see noncodedscripts.py.
"""
import argparse
import os
import random
import socket
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "content")]
import authproto as ap  # noqa: E402
import msgproto as mp  # noqa: E402
import peerserve  # noqa: E402
from peerserve import recv_exact  # noqa: E402
import portalproto  # noqa: E402
import gen_qlo_vectors as qlo  # noqa: E402
import gcpeer  # noqa: E402
import loginscripts  # noqa: E402
import make_composite_data  # noqa: E402
import motdscripts  # noqa: E402
import noncodedscripts  # noqa: E402
import storescripts  # noqa: E402
import transferscripts  # noqa: E402

AUTH_HELLO = 0x000C0400
CHALLENGE = 0x5EED1234
HELLO_VALUE = 0xC0FFEE
REPORT = 0x52455054
ACCOUNT = "Tester@Example.com"
ACCOUNT_LOGIN = "player@example.test"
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
    if mode == motdscripts.MODE:
        return motdscripts.data_file()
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
    if mid == 17:
        take_client_text(link, values[0], state)
        return
    if mid in (0, 1, 2, 15, 22, 35, 14, 38, 13):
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
    elif mid == 56 and state["script"][0] == "login":
        state["character"] = values[3] or (LOGIN_CHARACTERS[0][2] if LOGIN_CHARACTERS else "")
        answer_login(link, trans, values, state)
    elif mid == 56:
        ok = portalproto.token_is_valid(values[1], values[2])
        link.send(3, [trans, 0 if ok else ERROR_BAD_TOKEN])
    elif mid == 10:
        link.send(17, [trans, 0, 0, bytes(8), bytes(8), bytes(16), SELECT_CHARACTER_ID, 0,
                       None, b"", 0, 0])
        link.send(8, [trans, 13, LOGIN_ADDRESS, 0])
    elif mid == 37:
        link.send(9, [trans, TERRITORY_REPLY[0], TERRITORY_REPLY[1], LOGIN_ADDRESS,
                      TERRITORY_REPLY[2]])
    elif mid == 41:
        link.send(8, [trans, 14, LOGIN_ADDRESS, 0])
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
    elif mid == 54 and state["script"][0] == "storedata" and len(state["script"]) > 5:
        result, currency = (int(w) for w in state["script"][5].split("/"))
        link.send(30, [trans, 11, 12, currency] + PRICE[3:])
        link.send(3, [trans, result])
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
    elif mid in (42, 55):
        answer_rename(link, trans, values[2])
    elif mid == 29 and state["script"][0] == "storedata" and len(state["script"]) > 4:
        link.send(3, [trans, int(state["script"][4])])
    elif mid in (39, 48) and state["script"][0] == "storedata":
        send_store_data(link, trans, state["script"][1:])
    elif mid in (39, 48) and state["script"][0] in loginscripts.SCRIPTS:
        # The realm's store: currency 1, no discount, server products 3 and 18.
        send_store_data(link, trans, ["1", "0", "3,18"])
    elif mid in (39, 48):
        entries = int(state["script"][1]) if len(state["script"]) > 1 else 2
        for n in range(entries):
            blocks = [struct.pack("<4f", *(float(n + b * 4 + c) for c in range(4)))
                      for b in range(3)]
            link.send(35, [trans, 1000 + n] + blocks + ["entry%d" % n])
        link.send(29, [trans, 21, 22])
    else:
        link.send(3, done)


def store_price(server_id, table, currency):
    """The price the storedata script gives: exact in single precision."""
    return server_id + table * 0.25 + currency * 0.0625


def send_store_data(link, trans, words):
    """The storedata script's store data: currency C, discount D and one
    entry per server id, each with its three tables of four prices."""
    currency, discount = int(words[0]), int(words[1])
    ids = []
    for w in words[2].split(",") if len(words) > 2 else []:
        first, _, last = w.partition("-")
        ids += range(int(first), int(last or first) + 1)
    for n, server_id in enumerate(ids):
        blocks = [struct.pack("<4f", *(store_price(server_id, b, c) for c in range(4)))
                  for b in range(3)]
        link.send(35, [trans, server_id] + blocks + ["item%d" % n])
    link.send(29, [trans, discount, currency])


def friend_guid(name):
    """The GUID the friendlist script gives a friend name."""
    digest = zlib.crc32(name.encode("utf-8")).to_bytes(4, "little")
    return bytes([0xF0]) + digest * 3 + bytes([0x0F, 0xAA, 0x55])


def answer_friendlist(link, mid, values, state):
    """The friendlist script's friend requests and notices; False when the
    message is not one of them."""
    friends = state.setdefault("friends", {})  # GUID -> [name, character]
    if mid == 26:
        trans, category, character, name = values[0], values[1], values[2], values[3]
        guid = friend_guid(name)
        if category == 0:
            friends.pop(guid, None)
        else:
            friends[guid] = [name, character]
        link.send(10, [trans, category, guid, name])
        link.send(3, [trans, 0])
        return True
    if mid == 12:
        trans, category, guid = values[0], values[1], values[2]
        entry = friends.get(guid)
        if entry is None:
            link.send(3, [trans, 1])
            return True
        if category == 0:
            del friends[guid]
        link.send(10, [trans, category, guid, entry[0]])
        link.send(3, [trans, 0])
        return True
    if mid == 27:
        trans, guid, name = values[0], values[1], values[2]
        entry = friends.get(guid)
        if entry is None:
            link.send(3, [trans, 1])
            return True
        entry[0] = name
        link.send(3, [trans, 0])
        return True
    if mid == 17 and values[0][:3] in ("FN ", "FO "):
        words = values[0].split()
        for guid, (name, character) in friends.items():
            if name == words[1]:
                if words[0] == "FN":
                    link.send(11, [int(words[2]), guid, name, character])
                else:
                    link.send(32, [int(words[2]), 0, 0, 0, name])
        return True
    return False


LOGIN_CHARACTERS = [(bytes([0xC1]) * 16, 71, "Brynja", bytes(range(10))),
                    (bytes([0xC2]) * 16, 72, "Egil", b"")]
LOGIN_MODE = 2
LOGIN_DATA = b"stored account data"
LOGIN_TERRITORY = 5
LOGIN_SECOND = 6
LOGIN_ACCESS = (1 << 62) | 0x100
LOGIN_FEATURE = 0x8000
LOGIN_KEY = bytes(range(0x20, 0x30))
LOGIN_CHARACTER_ID = bytes(range(0x40, 0x50))
LOGIN_TYPE = 12
# Product 1: one bought character slot, so that the realm's three
# characters fill the account's three slots.
LOGIN_PRODUCTS = [(1, 1), (89, 2), (4, 30), (300, 1)]
LOGIN_BYTE = 9
LOGIN_RENAMES = 3
LOGIN_EXTRA = bytes(range(0x60, 0x6C))
LOGIN_ADDRESS = struct.pack("<HH4s16x", 2, socket.htons(7012), socket.inet_aton("127.0.0.9"))
LOGIN_ADDRESS_TERRITORY = 8
LOGIN_FINAL_VALUES = (41, 42)
SELECT_CHARACTER_ID = bytes(range(0x70, 0x80))
TERRITORY_REPLY = (34, 35, 36)


def login_session_info(link, trans):
    products = b"".join(struct.pack("<HH", i, v) for i, v in LOGIN_PRODUCTS)
    link.send(17, [trans, LOGIN_TERRITORY, LOGIN_SECOND, struct.pack("<Q", LOGIN_ACCESS),
                   struct.pack("<Q", LOGIN_FEATURE), LOGIN_KEY, LOGIN_CHARACTER_ID, LOGIN_TYPE,
                   None, products, LOGIN_BYTE, LOGIN_RENAMES])


def answer_login(link, trans, values, state):
    if not portalproto.token_is_valid(values[1], values[2]):
        link.send(3, [trans, ERROR_BAD_TOKEN])
        return
    final = state["script"][1] if len(state["script"]) > 1 else "8"
    state["final"] = final
    if final == "hold":
        return
    for cid, value, name, summary in LOGIN_CHARACTERS:
        link.send(7, [trans, cid, value, name, None, summary])
    link.send(20, [trans, LOGIN_MODE])
    link.send(22, [trans, None, LOGIN_DATA])
    login_session_info(link, trans)
    link.send(34, [trans, LOGIN_EXTRA])
    if final == "27":
        link.send(27, [trans, LOGIN_FINAL_VALUES[0], LOGIN_FINAL_VALUES[1], 0])
    elif final == "3":
        link.send(3, [trans, 0])
    else:
        link.send(8, [trans, LOGIN_ADDRESS_TERRITORY, LOGIN_ADDRESS, 0])


def check_login_result(data, state, character):
    """The first wrong field of the client's 304-byte login result, or None."""
    if len(data) != 304:
        return "size %d" % len(data)
    f = struct.unpack("<I128s40s24sI8sIII16s16sIQQII2II12s", data)
    final = state.get("final", "8")
    expected = [
        ("error", f[0], 0),
        ("account", f[1].decode("utf-16-le").rstrip("\0"), ACCOUNT_LOGIN),
        ("character", f[2].decode("utf-16-le").rstrip("\0"), character),
        ("address", f[3], LOGIN_ADDRESS if final == "8" else bytes(24)),
        ("territory", f[4], LOGIN_ADDRESS_TERRITORY if final == "8" else LOGIN_TERRITORY),
        ("status", f[5], bytes(8)),
        ("mode", f[6], LOGIN_MODE),
        ("second", f[7], LOGIN_SECOND),
        ("type", f[8], LOGIN_TYPE),
        ("key", f[9], LOGIN_KEY),
        ("character id", f[10], LOGIN_CHARACTER_ID),
        ("zero", f[11], 0),
        ("access", f[12], LOGIN_ACCESS),
        ("feature", f[13], LOGIN_FEATURE),
        ("byte", f[14], LOGIN_BYTE),
        ("renames", f[15], LOGIN_RENAMES),
        ("final values", (f[16], f[17]), LOGIN_FINAL_VALUES if final == "27" else (0, 0)),
        ("has extra", f[18], 1),
        ("extra", f[19], LOGIN_EXTRA),
    ]
    for name, got, want in expected:
        if got != want:
            return name
    return None


# The renames' answers (messages 42 and 55) by the new name: a name the
# server refuses (code 25, taken), one it never answers (the client cancels
# its wait); every other name is renamed (code 0).
RENAME_TAKEN = "Taken Name"
RENAME_HELD = "Held Name"
RENAME_CODE_TAKEN = 25


def answer_rename(link, trans, new_name):
    if new_name == RENAME_HELD:
        return
    link.send(3, [trans, RENAME_CODE_TAKEN if new_name == RENAME_TAKEN else 0])


def send_products(link, text):
    """Client text "PRODUCTS id:value,...": the masks notice (24) with zero
    masks and those product values."""
    pairs = [item.split(":") for item in text.split(" ", 1)[1].split(",") if item]
    products = b"".join(struct.pack("<HH", int(i), int(v)) for i, v in pairs)
    link.send(24, [0, bytes(8), bytes(8), None, products])


def take_client_text(link, text, state):
    """Collects the client's login result ("LR<n>:<hex>", three parts);
    "PRODUCTS ..." sends product values."""
    if text.startswith("PRODUCTS "):
        send_products(link, text)
        return
    if not text.startswith("LR") or ":" not in text:
        return
    head, hexpart = text.split(":", 1)
    parts = state.setdefault("result", {})
    parts[head] = hexpart
    if len(parts) == 3:
        data = bytes.fromhex("".join(parts["LR%d" % n] for n in range(3)))
        character = state.get("character", "")
        wrong = check_login_result(data, state, character)
        link.report("login-result:ok" if wrong is None else "login-result:bad " + wrong)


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


# Set by --script and --log.
FIXED_SCRIPT = None
LOG = False


def log_login(values):
    """One line on standard error for a login request (56)."""
    if not LOG or len(values) < 4:
        return
    ok = portalproto.token_is_valid(values[1], values[2])
    print("authpeer: login of user %s%s: %s" % (
        values[1].hex() if isinstance(values[1], (bytes, bytearray)) else values[1],
        " as %s" % values[3] if values[3] else "",
        "the portal's token is valid" if ok else "refused, the token is not the portal's"),
        file=sys.stderr, flush=True)


def log_login_answer(mid, values, state):
    """After a login (56) that the login scripts answered in full: lines on
    standard error naming the character list and what followed it."""
    script = state["script"]
    if not LOG or mid != 56 or script[0] not in ("login", loginscripts.SCRIPT):
        return
    if not portalproto.token_is_valid(values[1], values[2]) or state.get("final") == "hold":
        return
    names = [name for _, _, name, _ in LOGIN_CHARACTERS]
    print("authpeer: sent the character list: %d characters: %s" % (len(names), ", ".join(names)),
          file=sys.stderr, flush=True)
    final = state.get("final", "8")
    print("authpeer: sent the account's mode, data and session, then %s" % (
        "the game server %s" % address_text(LOGIN_ADDRESS) if final == "8" else "the end (%s)" % final),
        file=sys.stderr, flush=True)


def address_text(record):
    """HOST:PORT of a 24-byte IPv4 address record."""
    return "%s:%d" % (socket.inet_ntoa(record[4:8]), socket.ntohs(struct.unpack("<H", record[2:4])[0]))


# A character's summary as the auth server keeps it, version 6: version,
# map, location code, appearance word, guild id, the bits of chapter (0-3),
# level (4-8), PvP (9), secondary profession (10-13) and stats visibility
# (14), the item count, four reserved bytes and five bytes per item
# (composite id, colour, extra). Written from the record's description,
# apart from the client's reader and writer, which the tests compare with it.
SUMMARY_VERSION = 6
SUMMARY_LOCATION = 0x6E657762
SUMMARY_MAX_ITEMS = 5


class UiCharSummary:
    """The decoded summary with the record's defaults."""

    def __init__(self, **fields):
        self.appearance = 0
        self.chapter = 1
        self.guild = bytes(16)
        self.items = []  # (composite id, colour, extra)
        self.level = 0
        self.map_id = 0
        self.location = SUMMARY_LOCATION
        self.pvp = 0
        self.secondary = 0
        self.stats3 = 0
        for name, value in fields.items():
            if not hasattr(self, name):
                raise AttributeError(name)
            setattr(self, name, value)

    def bits(self):
        return ((self.chapter & 0xF) | (self.level & 0x1F) << 4 | (self.pvp & 1) << 9 |
                (self.secondary & 0xF) << 10 | (self.stats3 & 1) << 14)

    def encode(self):
        if len(self.items) > SUMMARY_MAX_ITEMS:
            raise ValueError("at most five items")
        out = struct.pack("<HHII16sIB4x", SUMMARY_VERSION, self.map_id & 0xFFFF, self.location,
                          self.appearance, self.guild, self.bits(), len(self.items))
        for composite, color, extra in self.items:
            out += struct.pack("<HHB", composite & 0xFFFF, color & 0xFFFF, extra & 0xFF)
        return out


# The appearance word's slots 0..7 as (offset, bits): slot 3 the primary
# profession, slot 4 below 3 for a figure with a look, slot 5 the body size.
APPEARANCE_SLOTS = ((15, 5), (10, 5), (24, 6), (20, 4), (30, 2), (1, 4), (0, 1), (5, 5))


def appearance_word(slots):
    """The packed appearance word of the values of slots 0..7."""
    word = 0
    for (shift, width), value in zip(APPEARANCE_SLOTS, slots):
        word |= (value & ((1 << width) - 1)) << shift
    return word


def generated_summary(n):
    """The n-th character's summary: chapter 1, level 20 + n on map 100 + n,
    a look made from n (profession 1 + n % 10, body kind n % 2) and n % 6
    items that the composite data (make_composite_data.py) defines for the
    look's profession, with a location code and, for odd n, a guild hall and the PvP
    and stats bits."""
    look = appearance_word((n % 32, (3 * n) % 32, (7 * n) % 64, 1 + n % 10, n % 2, n % 16, n % 2,
                            (5 * n) % 32))
    wearable = make_composite_data.item_composites(1 + n % 10)
    items = [(wearable[i % len(wearable)], (i * 0x0101 + n) & 0xFFFF, (n + i) & 0xFF)
             for i in range(n % (SUMMARY_MAX_ITEMS + 1))]
    odd = n % 2
    return UiCharSummary(appearance=look, chapter=1, level=20 + n, map_id=100 + n,
                         location=0x10000 * (n + 1) + 7, guild=bytes([n + 1] * 16) if odd else bytes(16),
                         items=items, pvp=odd, secondary=(n * 3) % 12, stats3=odd)


def character_summary(map_id, chapter, level):
    return UiCharSummary(map_id=map_id, chapter=chapter, level=level).encode()


def characters_of(names):
    """The login scripts' character list for the names: ids made from each
    name's place and the name, status 0 (playable), the generated summary
    of the place (chapter 1 at level 20 + place on map 100 + place, with a
    look and items)."""
    out = []
    for n, name in enumerate(names):
        if not 0 < len(name) < 20:
            raise ValueError("a character name has 1 to 19 characters: %r" % name)
        cid = bytes([0xD0 + n]) + name.encode("utf-8")[:15].ljust(15, b"\0")
        out.append((cid, 0, name, generated_summary(n).encode()))
    return out


def serve_auth(conn):
    link = AuthLink(conn)
    mid, values = link.read()
    if mid != 1:
        return
    script = (FIXED_SCRIPT or values[0] or "normal").split()
    state = {"script": script}
    if LOG:
        print("authpeer: a client connected (script %s)" % " ".join(script), file=sys.stderr,
              flush=True)
    link.report(describe(mid, values))
    while True:
        mid, values = link.read()
        if LOG:
            print("authpeer: message %d" % mid, file=sys.stderr, flush=True)
        link.report(describe(mid, values))
        if mid == 2:
            link.send(1, [CHALLENGE, motdscripts.hello_value(script, HELLO_VALUE), 3, 4])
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
        if mid == 56:
            log_login(values)
        if script[0] == "drop" and mid not in (0, 1, 2, 15, 22, 35):
            return
        if script[0] == "friendlist" and answer_friendlist(link, mid, values, state):
            continue
        if script[0] == noncodedscripts.AUTH_SCRIPT and noncodedscripts.answer_auth(link, mid, values,
                                                                                    state):
            continue
        if script[0] in storescripts.SCRIPTS and storescripts.answer(sys.modules[__name__], link, mid,
                                                                    values, state):
            continue
        if script[0] in loginscripts.SCRIPTS and loginscripts.answer(sys.modules[__name__], link, mid,
                                                                    values, state):
            log_login_answer(mid, values, state)
            continue
        answer(link, mid, values, state)
        log_login_answer(mid, values, state)


def serve_client(conn):
    with conn:
        try:
            hello = recv_exact(conn, 16)
            word = struct.unpack("<I", hello[:4])[0]
            if word == gcpeer.GAME_HELLO:
                # The game connection shares the auth server's port.
                hello += recv_exact(conn, 48)
                gcpeer.serve_play(conn, hello, struct.unpack("<16I", hello))
                return
            if word != AUTH_HELLO:
                return
            serve_auth(conn)
        except (EOFError, mp.DecodeError, ConnectionError):
            pass



# ---------------------------------------------------------------------------
# The transfer script: "transfer MAP [SCRIPT]", for the character
# TRANSFER_GUID. The first transfer request must be message 37 {game type 2,
# MAP, 0, district 0, a zero key}: it is refused with result 20. The
# client's one redirect must be message 41 {game type 1, 0, 0, district 0,
# 0xFFFFFFFF}: it is answered with message 9 {SCRIPT (default 50), MAP, this
# server's address, TRANSFER_WORD}. Each request is reported as
# "transfer-N:ok" or "transfer-N:bad FIELD"; a third one is refused with
# result 1. The game hello that follows (on this port) is checked word by
# word against the reply: text 14 {HELLO_CHECK, LAST_PART, "hello:ok" or
# "hello:bad FIELD"} goes first, then the game peer's transfer script runs
# (transferscripts.py). The connect that script 51's message 420 asks for
# (script 52) is closed after its hello.

TRANSFER_SCRIPT = 50
TRANSFER_WORD = 0x00C0FFEE
TRANSFER_REDIRECT = 20
TRANSFER_GUID = bytes([0x5A, 1, 2, 3] + [0] * 11 + [0xE7])
HELLO_CHECK = 0xFFFD
HELLO_LAST_PART = 0x80000000
# What the last transfer reply promised, for the game hello to match.
_transfer_promised = {}


def check_fields(got, want):
    """The name of the first field that differs, or None."""
    for name, value in want:
        if got.get(name) != value:
            return name
    return None


def answer_transfer(link, mid, values, state):
    script = state["script"]
    count = state["transfers"] = state.get("transfers", 0) + 1
    map_id = int(script[1])
    trans = values[0]
    if count == 1:
        wrong = "message %d" % mid if mid != 37 else check_fields(
            dict(zip(("game type", "map", "value", "district", "key"), values[1:])),
            [("game type", 2), ("map", map_id), ("value", 0), ("district", 0),
             ("key", bytes(16))])
        link.report("transfer-1:" + ("ok" if wrong is None else "bad " + wrong))
        link.send(3, [trans, TRANSFER_REDIRECT])
        return
    if count == 2:
        wrong = "message %d" % mid if mid != 41 else check_fields(
            dict(zip(("game type", "map", "value", "district", "trailing"), values[1:])),
            [("game type", 1), ("map", 0), ("value", 0), ("district", 0),
             ("trailing", 0xFFFFFFFF)])
        link.report("transfer-2:" + ("ok" if wrong is None else "bad " + wrong))
        port = link.conn.getsockname()[1]
        address = struct.pack("<HH4s16x", 2, socket.htons(port), socket.inet_aton("127.0.0.1"))
        game_script = int(script[2]) if len(script) > 2 else TRANSFER_SCRIPT
        _transfer_promised.update(script=game_script, map=map_id, word=TRANSFER_WORD,
                                  guid=TRANSFER_GUID)
        link.send(9, [trans, game_script, map_id, address, TRANSFER_WORD])
        return
    link.report("transfer-%d:bad an extra request" % count)
    link.send(3, [trans, 1])


def check_transfer_hello(words):
    """The first game-hello word that differs from the transfer's reply."""
    promised = dict(_transfer_promised)
    if not promised:
        return "no transfer reply before"
    got = {"tag": words[0], "build": words[1], "program": words[2], "script": words[3],
           "map": words[4], "word": words[5], "session key": struct.pack("<4I", *words[6:10]),
           "character": struct.pack("<4I", *words[10:14]), "guild mark": words[14],
           "second word": words[15]}
    return check_fields(got, [("tag", gcpeer.GAME_HELLO), ("build", gcpeer.PLAY_BUILD),
                              ("program", gcpeer.PLAY_PROGRAM), ("script", promised["script"]),
                              ("map", promised["map"]), ("word", promised["word"]),
                              ("session key", bytes(16)), ("character", promised["guid"]),
                              ("guild mark", 0), ("second word", 0)])


_answer_before_transfer = answer


def answer(link, mid, values, state):  # noqa: F811
    if state["script"][0] == "transfer" and mid in (37, 41):
        answer_transfer(link, mid, values, state)
        return
    _answer_before_transfer(link, mid, values, state)


_serve_client_before_transfer = serve_client


def peek_exact(conn, n):
    """The first n bytes waiting on conn, left there; None when it closes
    first."""
    while True:
        data = conn.recv(n, socket.MSG_PEEK)
        if not data:
            return None
        if len(data) >= n:
            return data[:n]
        time.sleep(0.001)


def serve_client(conn):  # noqa: F811
    words = None
    try:
        first = peek_exact(conn, 4)
        if first is not None and struct.unpack("<I", first)[0] == gcpeer.GAME_HELLO:
            hello = peek_exact(conn, 64)
            if hello is not None:
                words = struct.unpack("<16I", hello)
    except OSError:
        pass
    if words is None or words[2] != gcpeer.PLAY_PROGRAM or \
            words[3] not in transferscripts.SCRIPTS:
        _serve_client_before_transfer(conn)
        return
    with conn:
        try:
            recv_exact(conn, 64)
            if words[3] == transferscripts.DEFER_SCRIPT:
                return
            verdict = check_transfer_hello(words)
            verdict = "hello:" + ("ok" if verdict is None else "bad " + verdict)
            held = words[3] == transferscripts.SCRIPT_REDIRECT
            link = gcpeer.link_for(transferscripts.HeldConn(conn) if held else conn, words[3])
            link.send(14, [HELLO_CHECK, HELLO_LAST_PART, verdict, ""])
            gcpeer.run_script(link, words[3], words[4], words[5])
        except (EOFError, mp.DecodeError, OSError):
            pass


def address_record(text):
    """The 24-byte IPv4 address record of "HOST:PORT"."""
    host, port = text.rsplit(":", 1)
    return struct.pack("<HH4s16x", 2, socket.htons(int(port)), socket.inet_aton(host))


def main():
    global FIXED_SCRIPT, LOG, LOGIN_ADDRESS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--script")
    parser.add_argument("--game-address")
    parser.add_argument("--log", action="store_true")
    parser.add_argument("--characters", help="the login scripts' characters, NAME,NAME,...")
    args = parser.parse_args()
    if args.characters is not None:
        try:
            # An empty list is an account without characters.
            LOGIN_CHARACTERS[:] = characters_of([n for n in args.characters.split(",") if n])
        except ValueError as error:
            parser.error(str(error))
    FIXED_SCRIPT = args.script
    LOG = args.log
    if args.game_address:
        LOGIN_ADDRESS = address_record(args.game_address)
    peerserve.serve(args.port_file, serve_client)
    return 0


if __name__ == "__main__":
    # The servers of a run share one log: each line goes out in one write,
    # so that no other server's line lands inside it.
    sys.stderr.reconfigure(write_through=False, line_buffering=True)
    sys.exit(main())
