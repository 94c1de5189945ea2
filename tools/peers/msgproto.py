"""The message protocol of the auth and game servers as a server speaks it:
field descriptions, the wire codec, the key agreement's server half, the key
mixing and RC4. Written from the protocol's description, apart from the
client code; the test peers and tools/refs/gen_msg_vectors.py build on it.

Standard library only.
"""
import os
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
import genlib  # noqa: E402

# Field types.
DWORD_ALT, DWORD, DWORD2, DWORD3, INT, BLOB, VAR_BLOB, STRING, INT_ALT, BLOB_ALT, \
    VAR_BLOB_ALT, VAR_COUNT, STRUCT = range(13)

MAX_BUFFER_SIZE = 8192
MAX_STRUCT_COUNT = 128
HANDSHAKE_PUBLIC, HANDSHAKE_REPLY, HANDSHAKE_NOTICE = 0, 1, 2
KEY_BLOCK_BYTES = 136


def field(ftype, exponent=0, count=0):
    return ftype | (exponent << 4) | (count << 8)


def ftype(word):
    return word & 15


def fexp(word):
    return (word >> 4) & 15


def fcount(word):
    return word >> 8


# --------------------------------------------------------------------------
# Key mixing and RC4 (shared with the generators: tools/lib/genlib.py).

mix_key = genlib.mix_key
Rc4 = genlib.Rc4


def cipher_key(agreed, reply):
    """The RC4 key of both directions: agreed XOR the reply body, mixed."""
    return mix_key(bytes(a ^ b for a, b in zip(agreed, reply)))


# --------------------------------------------------------------------------
# Key agreement.

def expand_exponent(private, bits=512):
    """The client's exponent: `bits` bits drawn from the words of the private
    value by the seeded expansion of the big-number library (two
    Park-Miller style steps of 16 bits per word)."""
    seed = [int.from_bytes(private[k:k + 4].ljust(4, b"\0"), "little")
            for k in range(0, len(private), 4)]
    while seed and seed[-1] == 0:
        seed.pop()
    return genlib.bignum_random(bits, seed)[0]


def num_bytes(value):
    """A value as the big-number library stores it: whole 32-bit words,
    least significant first; zero has no bytes."""
    words = (value.bit_length() + 31) // 32
    return value.to_bytes(4 * words, "little")


def parse_key_block(block):
    assert len(block) == KEY_BLOCK_BYTES
    version = int.from_bytes(block[0:4], "little")
    g = int.from_bytes(block[4:8], "little")
    p = int.from_bytes(block[8:72], "little")
    y_pub = int.from_bytes(block[72:136], "little")
    return version, g, p, y_pub


def agreed_from_shared(shared):
    return num_bytes(shared)[:20].ljust(20, b"\0")


def client_public_record(block, private):
    """What a client with this 20-byte private value sends, and its agreed
    value (for known answers)."""
    _, g, p, y_pub = parse_key_block(block)
    x = expand_exponent(private[:20])
    public = num_bytes(pow(g, x, p))
    record = bytes([HANDSHAKE_PUBLIC, len(public) + 2]) + public
    return record, agreed_from_shared(pow(y_pub, x, p))


def server_agreed(p, y_private, public_bytes):
    """The server's half: the client's public value to the private exponent."""
    return agreed_from_shared(pow(int.from_bytes(public_bytes, "little"), y_private, p))


# --------------------------------------------------------------------------
# Codec. A message is (id, values): one value per field word, in order:
#   DWORD*, INT*: int; DWORD2 / DWORD3: tuple of ints; BLOB*: bytes;
#   VAR_COUNT: None (the count comes from the next field); VAR_BLOB*: bytes
#   (a whole number of elements); STRING: str; STRUCT: a list of elements,
#   each a list of values of the fields after the STRUCT word.

FIXED = {DWORD_ALT: 1, DWORD: 1, DWORD2: 2, DWORD3: 3}


def _split(desc):
    fields = list(desc[1:])
    for k, w in enumerate(fields):
        if ftype(w) == STRUCT:
            return fields[:k + 1], fields[k + 1:]
    return fields, []


def encode(desc, values, id_word=None):
    """Wire bytes of one message. id_word defaults to the id alone."""
    out = bytearray((desc[0] if id_word is None else id_word).to_bytes(2, "little"))
    head, elem = _split(desc)

    def put(fields, vals):
        for k, w in enumerate(fields):
            t, v = ftype(w), vals[k]
            if t in FIXED:
                for x in (v if isinstance(v, tuple) else (v,)):
                    out.extend(x.to_bytes(4, "little"))
            elif t in (INT, INT_ALT):
                out.extend((v & 0xFFFFFFFF).to_bytes(4, "little")[:fcount(w)])
            elif t in (BLOB, BLOB_ALT):
                assert len(v) == fcount(w)
                out.extend(v)
            elif t == VAR_COUNT:
                data = vals[k + 1]
                out.extend((len(data) >> fexp(w)).to_bytes(2, "little"))
            elif t in (VAR_BLOB, VAR_BLOB_ALT):
                out.extend(v)
            elif t == STRING:
                chars = v.encode("utf-16-le")
                out.extend((len(chars) // 2).to_bytes(2, "little"))
                out.extend(chars)
            elif t == STRUCT:
                out.append(len(v))
                for element in v:
                    put(elem, element)
            else:
                raise ValueError("field type %d" % t)

    put(head, values)
    return bytes(out)


def unpacked(desc, values, reserve_extra):
    """The unpacked layout: (bytes, mask, argument words). Bytes that the
    receiver leaves unwritten are 0 with mask 0. A STRUCT reserves
    count + reserve_extra elements. Argument words are (kind, value) with
    kind 0 a value and kind 1 an offset into the layout (a pointer)."""
    out = bytearray(desc[0].to_bytes(4, "little"))
    mask = bytearray(b"\1" * 4)
    args = [(0, desc[0])]
    head, elem = _split(desc)

    def put_bytes(data, slot):
        out.extend(data)
        mask.extend(b"\1" * len(data))
        out.extend(bytes(slot - len(data)))
        mask.extend(bytes(slot - len(data)))

    def put(fields, vals):
        for k, w in enumerate(fields):
            t, v = ftype(w), vals[k]
            if t in FIXED:
                vs = v if isinstance(v, tuple) else (v,)
                for x in vs:
                    args.append((0, x))
                    put_bytes(x.to_bytes(4, "little"), 4)
            elif t in (INT, INT_ALT):
                args.append((0, v))
                low = (v & 0xFFFFFFFF) & ((1 << (8 * fcount(w))) - 1)
                put_bytes(low.to_bytes(4, "little"), 4)
            elif t in (BLOB, BLOB_ALT):
                args.append((1, len(out)))
                put_bytes(v, fcount(w))
            elif t == VAR_COUNT:
                e = len(vals[k + 1]) >> fexp(w)
                args.append((0, e))
                put_bytes(e.to_bytes(4, "little"), 4)
            elif t in (VAR_BLOB, VAR_BLOB_ALT):
                prev = fields[k - 1]
                args.append((1, len(out)))
                put_bytes(v, fcount(prev) << fexp(prev))
            elif t == STRING:
                args.append((1, len(out)))
                put_bytes(v.encode("utf-16-le") + b"\0\0", 2 * fcount(w))
            elif t == STRUCT:
                args.append((0, len(v)))
                put_bytes(len(v).to_bytes(4, "little"), 4)
                start = len(out)
                for element in v:
                    put(elem, element)
                if v:
                    size = (len(out) - start) // len(v)
                else:
                    size = element_bytes(elem)
                reserve = fcount(w) + reserve_extra
                put_bytes(b"", size * (reserve - len(v)))
            else:
                raise ValueError("field type %d" % t)

    put(head, values)
    return bytes(out), bytes(mask), args


def element_bytes(fields):
    size = 0
    prev_max = 0
    for w in fields:
        t = ftype(w)
        if t in FIXED:
            size += 4 * FIXED[t]
        elif t in (INT, INT_ALT, STRUCT):
            size += 4
        elif t in (BLOB, BLOB_ALT):
            size += fcount(w)
        elif t == VAR_COUNT:
            size += 4
            prev_max = fcount(w) << fexp(w)
        elif t in (VAR_BLOB, VAR_BLOB_ALT):
            size += prev_max
        elif t == STRING:
            size += 2 * fcount(w)
    return size


class DecodeError(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise EOFError
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def int(self, n):
        return int.from_bytes(self.take(n), "little")


def decode(table, reader, mask_id=0xFFFF):
    """One message from reader against table {id: desc}: (id word, id,
    values). Raises EOFError when the data ends inside it, DecodeError on a
    broken rule."""
    id_word = reader.int(2)
    mid = id_word & mask_id
    if mid not in table:
        raise DecodeError("unknown id %d" % mid)
    desc = table[mid]
    head, elem = _split(desc)

    def get(fields):
        vals = []
        pending = 0
        for w in fields:
            t = ftype(w)
            if t in FIXED:
                n = FIXED[t]
                vs = tuple(reader.int(4) for _ in range(n))
                vals.append(vs[0] if n == 1 else vs)
            elif t in (INT, INT_ALT):
                vals.append(reader.int(fcount(w)))
            elif t in (BLOB, BLOB_ALT):
                vals.append(reader.take(fcount(w)))
            elif t == VAR_COUNT:
                e = reader.int(2)
                if e > fcount(w):
                    raise DecodeError("count above maximum")
                pending = e << fexp(w)
                vals.append(None)
            elif t in (VAR_BLOB, VAR_BLOB_ALT):
                vals.append(reader.take(pending))
            elif t == STRING:
                n = reader.int(2)
                if n >= fcount(w):
                    raise DecodeError("string too long")
                vals.append(reader.take(2 * n).decode("utf-16-le", "surrogatepass"))
            elif t == STRUCT:
                r = reader.int(1)
                if r > fcount(w):
                    raise DecodeError("repeat count above maximum")
                vals.append([get(elem) for _ in range(r)])
        return vals

    return id_word, mid, get(head)


# --------------------------------------------------------------------------
# The test protocol: one row per shape, every field type. Both the client's
# tests and the peers hold it; the client registers it under its own copy.

TEST_PROTOCOL = 9


def _s(n):
    return field(STRING, 1, n)


TEST_TABLE = {
    1: [1],
    2: [2, field(DWORD_ALT), field(DWORD), field(DWORD2), field(DWORD3)],
    3: [3, field(INT, 0, 1), field(INT, 0, 2), field(INT, 0, 3), field(INT, 0, 4),
        field(INT_ALT, 0, 2)],
    4: [4, field(BLOB, 0, 5), field(BLOB_ALT, 0, 3)],
    5: [5, field(VAR_COUNT, 0, 10), field(VAR_BLOB), field(VAR_COUNT, 2, 4),
        field(VAR_BLOB_ALT)],
    6: [6, _s(32), _s(2)],
    7: [7, field(DWORD), field(STRUCT, 0, 1), field(INT, 0, 2), _s(4)],
    8: [8, field(STRUCT, 0, 128), field(DWORD), field(VAR_COUNT, 1, 3), field(VAR_BLOB)],
    10: [10, field(VAR_COUNT, 0, 500), field(VAR_BLOB)],
    200: [200, field(DWORD)],
}
