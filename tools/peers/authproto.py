"""The auth server's message tables (protocol 3) as a server holds them,
written from the protocol's description apart from the client code, with
the password proofs and a valid sample message of every row the server
sends. The auth test peer (authpeer.py) and tools/refs/gen_auth_tables.py build
on it. Standard library only.

Field words as in msgproto.py: byte, u16 and u32 are INT 1, INT 2 and DWORD;
text n is STRING with an n-character slot; block n is BLOB n; var n is a
VAR_COUNT of at most n bytes then a VAR_BLOB; var n x 4 the same with 4-byte
elements; structs n is STRUCT n; trans (a transaction id) is a DWORD.
"""
import hashlib
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

U32 = mp.field(mp.DWORD)
TRANS = U32
BYTE = mp.field(mp.INT, 0, 1)
U16 = mp.field(mp.INT, 0, 2)


def text(n):
    return mp.field(mp.STRING, 1, n)


def block(n):
    return mp.field(mp.BLOB, 0, n)


def var(n):
    return [mp.field(mp.VAR_COUNT, 0, n), mp.field(mp.VAR_BLOB)]


def var4(n):
    return [mp.field(mp.VAR_COUNT, 2, n), mp.field(mp.VAR_BLOB)]


def structs(n):
    return mp.field(mp.STRUCT, 0, n)


def row(mid, *fields):
    words = [mid]
    for f in fields:
        words.extend(f if isinstance(f, list) else [f])
    return words


def texts(*sizes):
    return [text(n) for n in sizes]


# What the client sends, in the order it registers the rows.
CLIENT_ROWS = [
    row(0, U32),
    row(1, text(32), text(32)),
    row(2, U32, block(16)),
    row(15, var(92), block(16)),
    row(56, TRANS, block(16), block(16), text(20)),
    row(5, TRANS, U32, block(20), block(20), text(64)),
    row(23, TRANS),
    row(24, TRANS, text(64)),
    row(25, TRANS, U32, block(20), block(20)),
    row(33, TRANS, U32),
    row(32, TRANS, var(512)),
    row(6, U32, U32),
    row(38, BYTE),
    row(40, U32, texts(28, 28, 32, 32, 12, 28, 28)),
    row(34, U32),
    row(21, TRANS),
    row(7, TRANS, text(20)),
    row(8, U32, text(20)),
    row(9, TRANS, text(20), var(64)),
    row(10, TRANS, text(20)),
    row(42, TRANS, text(20), text(20)),
    row(55, TRANS, text(20), text(20)),
    row(49, U32),
    row(11, TRANS, U32, U32, U32),
    row(37, TRANS, U32, U32, U32, U32, block(16)),
    row(41, TRANS, U32, U32, U32, U32, U32),
    row(12, TRANS, U32, block(16)),
    row(26, TRANS, U32, text(20), text(20)),
    row(27, TRANS, block(16), text(20)),
    row(46),
    row(13, U32),
    row(14, U32),
    row(17, text(256)),
    row(22, U32),
    row(35, U32),
    row(16, U32),
    row(20, U32, U32, text(64), text(64), text(256)),
    row(29, TRANS, U32),
    row(31, TRANS, [U32] * 5,
        texts(64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64)),
    row(36, TRANS, text(64), text(16)),
    row(39, TRANS),
    row(48, TRANS),
    row(52, TRANS, U32, U32),
    row(44, [U32] * 6, texts(32, 64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10, 6), var4(128),
        var4(128)),
    row(43, TRANS, var4(128), var4(128)),
    row(51, TRANS, U32, U32, U32, text(18)),
    row(54, TRANS, [U32] * 5, block(256), texts(32, 64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10),
        var4(128), var4(128)),
    row(45, TRANS),
    row(53, TRANS),
    row(50, TRANS, text(10)),
]

# What the server sends, in the order the client registers the rows.
SERVER_ROWS = [
    row(0, U32),
    row(1, U32, U32, U32, U32),
    row(3, TRANS, U32),
    row(4, TRANS, text(2048)),
    row(17, TRANS, U32, U32, block(8), block(8), block(16), block(16), U32, var(200), BYTE, U32),
    row(20, TRANS, U32),
    row(22, TRANS, var(2048)),
    row(14, TRANS, U32, var(32)),
    row(24, U32, block(8), block(8), var(200)),
    row(7, TRANS, block(16), U32, text(20), var(64)),
    row(10, TRANS, U32, block(16), text(20)),
    row(11, U32, block(16), text(20), text(20)),
    row(32, U32, U16, BYTE, BYTE, text(20)),
    row(33, U32, U16, BYTE, BYTE, text(20)),
    row(26, TRANS, structs(11), BYTE, BYTE),
    row(9, TRANS, U32, U32, block(24), U32),
    row(12, U32, text(20), text(256)),
    row(13, U32, U32, text(256), text(256)),
    row(16, U32, U32, block(16), text(20), text(20), text(256)),
    row(19, U32),
    row(18, U32, U32, block(16), text(20), text(20), text(256)),
    row(8, TRANS, U32, block(24), U32),
    row(27, TRANS, U32, U32, U32),
    row(23, var(4096)),
    row(2, TRANS, U32),
    row(28, TRANS, U32),
    row(29, TRANS, U32, U32),
    row(35, TRANS, U32, block(16), block(16), block(16), text(16)),
    row(30, TRANS, [U32] * 8),
    row(36, TRANS, U32, U32, text(4), text(20), text(16)),
    row(31, TRANS, var4(16), var4(16)),
    row(38, TRANS, U32),
    row(34, TRANS, block(12)),
]

CLIENT = {r[0]: r for r in CLIENT_ROWS}
SERVER = {r[0]: r for r in SERVER_ROWS}
assert len(CLIENT) == 50 and len(SERVER) == 33


def _values(desc, fill):
    """Values for every field of desc, from fill(type, word, index)."""
    out = []
    fields = desc[1:]
    k = 0
    while k < len(fields):
        w = fields[k]
        t = mp.ftype(w)
        if t == mp.VAR_COUNT:
            out.append(None)
            out.append(fill("var", (mp.fcount(w), mp.fexp(w)), k))
            k += 2
            continue
        if t == mp.STRUCT:
            out.append([[1, 2], [3, 4]])
            break
        out.append(fill({mp.DWORD: "u32", mp.INT: "int", mp.BLOB: "block",
                         mp.STRING: "text"}[t], w, k))
        k += 1
    return out


def sample(mid):
    """A valid message of server row mid (values for msgproto.encode)."""
    def fill(kind, w, k):
        if kind == "u32":
            return 7 + k
        if kind == "int":
            return k + 1
        if kind == "block":
            return bytes([k]) * mp.fcount(w)
        if kind == "text":
            return "t%d" % k
        count, exp = w
        return bytes(4 << exp)[:min(count, 4) << exp]
    return _values(SERVER[mid], fill)


def oversized(mid):
    """Wire bytes of row mid with its first text or count above its maximum,
    or None when the row has neither."""
    desc = SERVER[mid]
    values = sample(mid)
    wire = bytearray(mp.encode(desc, values))
    pos = 2
    fields = desc[1:]
    k = 0
    vi = 0
    while k < len(fields):
        w = fields[k]
        t = mp.ftype(w)
        if t in (mp.DWORD,):
            pos += 4
        elif t == mp.INT:
            pos += mp.fcount(w)
        elif t == mp.BLOB:
            pos += mp.fcount(w)
        elif t == mp.STRING:
            n = mp.fcount(w)
            return bytes(wire[:pos]) + struct.pack("<H", n) + b"x\0" * n
        elif t == mp.VAR_COUNT:
            n = mp.fcount(w) + 1
            return bytes(wire[:pos]) + struct.pack("<H", n) + bytes(n << mp.fexp(w))
        elif t == mp.STRUCT:
            return bytes(wire[:pos]) + bytes([mp.fcount(w) + 1]) + bytes(2 * (mp.fcount(w) + 1))
        k += 1
        vi += 1
    return None


# --------------------------------------------------------------------------
# Password proofs. The client keeps SHA-1 digests as five 32-bit words, each
# least significant byte first: the standard digest with every 4-byte group
# reversed. That is how they travel.

def lower_ascii(s):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in s)


def word_order(digest):
    return b"".join(digest[i:i + 4][::-1] for i in range(0, 20, 4))


def password_digest(account, password):
    """The digest of a password for an account, as it travels."""
    data = (password[:100] + lower_ascii(account[:63])).encode("utf-16-le")
    return word_order(hashlib.sha1(data).digest())


def proof(nonce, challenge, digest):
    """The proof of a digest for a nonce and the connection's challenge."""
    return word_order(hashlib.sha1(struct.pack("<II", nonce, challenge) + digest).digest())


# --------------------------------------------------------------------------
# Seeds of the client's fuzz target (tools/fuzz/gcauth_fuzz.cpp): a mode byte
# (0 auth, 1 game), a split count and 16-bit split points, then the clear
# bytes of the server's messages. The target's transactions wait with ids 1
# to 9: account content, district counts, catalogue, card purchase, cart,
# store values, character-screen value, friend by name, store account.

def _auth_stream():
    def m(mid, values):
        return mp.encode(SERVER[mid], values)
    price = [1, 2, 3, 0x3FC00000, 0, 0, 0, 0]
    out = m(1, [5, 6, 7, 8])
    out += m(17, [0, 1, 2, bytes(8), bytes(8), bytes(16), bytes(16), 3, None, b"abcd", 1, 4])
    out += m(14, [1, 99, None, bytes(range(12))])
    out += m(26, [2, [[0, 5], [3, 7], [11, 1]]])
    out += m(35, [3, 1000, bytes(16), bytes(16), bytes(16), "entry"])
    out += m(29, [3, 21, 22])
    out += m(28, [4, 79]) + m(30, [4] + price) + m(3, [4, 0])
    out += m(30, [5] + price) + m(31, [5, None, bytes(8), None, bytes(8)]) + m(3, [5, 0])
    out += m(36, [6, 5, 0x3FC00000, "ab", "name", "cur"]) + m(3, [6, 0])
    out += m(38, [7, 42]) + m(3, [7, 0])
    out += m(10, [8, 3, bytes(16), "Reply"]) + m(4, [8, "Peer"]) + m(3, [8, 0])
    out += m(28, [9, 77]) + m(8, [9, 1, bytes(24), 0])
    out += m(11, [1, bytes(16), "a", "b"]) + m(32, [2, 3, 4, 5, "on"]) + m(33, [6, 7, 8, 9, "off"])
    out += m(12, [10, "Sender", "text"]) + m(13, [11, 12, "first", "second"])
    out += m(16, [13, 600, bytes(16), "F", "O", "t"]) + m(18, [14, 600, bytes(16), "A", "O", "t"])
    out += m(19, [5]) + m(19, [0])
    out += m(23, [None, struct.pack("<II", 4, zlib.crc32(b"abcd")) + b"abcd"]) + m(23, [None, b""])
    out += m(0, [1]) + m(2, [1, 0]) + m(27, [1, 0, 0, 0]) + m(20, [0, 2]) + m(22, [0, None, b"x"])
    out += m(24, [1, bytes(8), bytes(8), None, b""]) + m(7, [0, bytes(16), 1, "Hero", None, b"s"])
    out += m(9, [0, 1, 2, bytes(24), 0]) + m(34, [0, bytes(12)])
    return out


def _game_stream():
    import gcpeer
    out = b""
    for mid in sorted(gcpeer.SAMPLES):
        out += mp.encode(gcpeer.SERVER_ROWS[mid], gcpeer.SAMPLES[mid])
    return out


def fuzz_seeds():
    auth = _auth_stream()
    game = _game_stream()
    splits = [7, 40, 41, 300, 900]
    return {
        "auth_whole": bytes([0, 0]) + auth,
        "auth_split": bytes([0, len(splits)]) + b"".join(struct.pack("<H", s) for s in splits)
        + auth,
        "auth_hello_only": bytes([0, 0]) + mp.encode(SERVER[1], [1, 2, 3, 4]),
        "game_whole": bytes([1, 0]) + game,
        "game_split": bytes([1, 2, 3, 0, 9, 0]) + game,
    }


if __name__ == "__main__":
    import argparse
    parser = argparse.ArgumentParser(description="Writes the fuzz target's seeds.")
    parser.add_argument("--fuzz-seeds", required=True, metavar="FOLDER")
    args = parser.parse_args()
    os.makedirs(args.fuzz_seeds, exist_ok=True)
    for name, data in sorted(fuzz_seeds().items()):
        with open(os.path.join(args.fuzz_seeds, name), "wb") as f:
            f.write(data)
