"""The portal's side of the login client's protocol and the game-token rule
that the auth side checks, written from this project's own protocol notes
(game/net/cli/win32/portaldll/portalwire.h describes the frames).

Frames: u32 body length (little-endian, 1..65536), then the body: a u8 type
and its fields; integers little-endian, texts UTF-8 behind a u8 or u16
length. The password never travels: the client proves it with
HMAC-SHA-256(key, "vh-portal-login" + portal nonce + client nonce), where
key = SHA-256(salt + lower-case account + b"\\0" + password).

Game tokens are 16 bytes: an 8-byte nonce, then the first 8 bytes of
HMAC-SHA-256(TOKEN_SECRET, product + user id + nonce). The auth side accepts
a (user id, token) pair when token_is_valid says so.
"""
import hashlib
import hmac
import struct

FRAME_MAX = 65536
LOGIN, CHALLENGE, PROOF, LOGIN_RESULT, SECOND_FACTOR, SECOND_CODE, LIST, ACCOUNTS, \
    TOKEN_REQUEST, TOKEN = range(1, 11)
PROOF_LABEL = b"vh-portal-login"
# Shared by the portal and auth test peers.
TOKEN_SECRET = b"varnholt test portal token secret"
PRODUCT = b"vh1"

STATUS_OK = 0
STATUS_BAD_LOGIN = 42
STATUS_BAD_CODE = 43
STATUS_UNKNOWN_PRODUCT = 44


def lower_ascii(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def login_key(salt, account, password):
    return hashlib.sha256(salt + lower_ascii(account).encode("utf-8") + b"\0" +
                          password.encode("utf-8")).digest()


def login_proof(key, server_nonce, client_nonce):
    return hmac.new(key, PROOF_LABEL + server_nonce + client_nonce, hashlib.sha256).digest()


def make_token(user_id, nonce, product=PRODUCT):
    mac = hmac.new(TOKEN_SECRET, product + user_id + nonce, hashlib.sha256).digest()
    return nonce + mac[:8]


def token_is_valid(user_id, token, product=PRODUCT):
    if len(user_id) != 16 or len(token) != 16:
        return False
    return hmac.compare_digest(make_token(user_id, token[:8], product), token)


def user_id_of(account):
    """A stable 16-byte user id per account."""
    return hashlib.sha256(b"user id " + lower_ascii(account).encode("utf-8")).digest()[:16]


def frame(kind, payload=b""):
    body = bytes([kind]) + payload
    return struct.pack("<I", len(body)) + body


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def recv_frame(conn):
    """(type, payload); EOFError on a closed connection, ValueError on a bad length."""
    (n,) = struct.unpack("<I", recv_exact(conn, 4))
    if n < 1 or n > FRAME_MAX:
        raise ValueError("frame length %d" % n)
    body = recv_exact(conn, n)
    return body[0], body[1:]


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("short frame")
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def text8(self):
        return self.take(self.u8())

    def text16(self):
        return self.take(self.u16())
