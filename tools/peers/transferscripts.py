"""The test server's transfer script (gcpeer.py script 50), on the
mission protocol's rows (missionproto.py).

    50 entering an instance: on connect the instance identity 408 {7, map
      30, outpost, district 3, region 2, player} and the map-load notice 404
      {map file 5000, position (1.5, -2.5), 0, angle 255, value 1, the
      server's FILETIME}; waits for the client's 142 (or 138), answers it
      with text 14 {id, LAST_PART, its decoded fields, ""}, then sends 397
      (the map entered) and text 14 {STEP_ID, LAST_PART, "STEP", ""}; waits
      for message 145 (any mission), answers it and closes the socket
      without a goodbye (the client's reason 7, connection lost).
    51 a connect redirected while it is made: message 420 {this server's
      address, DEFER_SCRIPT, region DEFER_REGION, map DEFER_MAP, flag 0,
      DEFER_WORD} goes out in the same send as the key agreement's reply
      (the connection is given with its sends held, HeldConn), so that the
      client reads it before it has taken its connect reply; then serves
      until the goodbye.
    52 (DEFER_SCRIPT) the second connect: closed after the hello.

The transfer itself (the auth server's reply that names script 50, and the
check of the game hello against it) is authpeer.py's "transfer" script.

Standard library only.
"""
import socket
import struct
import time

import missionproto

SCRIPT_ENTER = 50
SCRIPT_REDIRECT = 51
DEFER_SCRIPT = 52
SCRIPTS = (50, 51, 52)

DEFER_REGION = 5
DEFER_MAP = 31
DEFER_WORD = 0x5EC0

STEP_ID = 0xFFFE
LAST_PART = 0x80000000
TEXT_PART = 255

MAP = 30
MAP_FILE = 5000
X = 1.5
Y = -2.5


def filetime_now():
    return int((time.time() + 11644473600) * 10000000)


def _float_word(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def answer(link, mid, values):
    if mid in missionproto.CLIENT_ROWS:
        text = missionproto.render(mid, values)[:TEXT_PART]
        link.send(14, [mid, LAST_PART, text, ""])


def run_enter(link):
    link.send_clear(missionproto.encode(408, [7, MAP, 0, 3, 2, 0]))
    link.send_clear(missionproto.encode(404, [MAP_FILE, (_float_word(X), _float_word(Y)), 0, 255, 1,
                                              struct.pack("<Q", filetime_now())]))
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        answer(link, mid, values)
        if mid in (138, 142):
            break
    link.send_clear(missionproto.encode(397, []))
    link.send(14, [STEP_ID, LAST_PART, "STEP", ""])
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        answer(link, mid, values)
        if mid == 145:
            break
    # The socket closes under the client: no goodbye, the connection lost.
    link.conn.close()


class HeldConn:
    """A connection whose sends wait until release(), then go at once."""

    def __init__(self, conn):
        self.conn = conn
        self.held = b""
        self.holding = True

    def recv(self, *args):
        return self.conn.recv(*args)

    def sendall(self, data):
        if self.holding:
            self.held += data
        else:
            self.conn.sendall(data)

    def release(self):
        self.holding = False
        self.conn.sendall(self.held)
        self.held = b""

    def getsockname(self):
        return self.conn.getsockname()

    def close(self):
        self.conn.close()


def run_redirect(link):
    port = link.conn.getsockname()[1]
    server = struct.pack("<HH4s16x", 2, socket.htons(port), socket.inet_aton("127.0.0.1"))
    link.send_clear(missionproto.encode(420, [server, DEFER_SCRIPT, DEFER_REGION, DEFER_MAP, 0,
                                              DEFER_WORD]))
    if isinstance(link.conn, HeldConn):
        link.conn.release()
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        answer(link, mid, values)


def run_script(link, script, arg1, arg2):
    del arg1, arg2
    if script == SCRIPT_ENTER:
        run_enter(link)
        return
    if script == SCRIPT_REDIRECT:
        run_redirect(link)
        return
    if script == DEFER_SCRIPT:
        return
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        answer(link, mid, values)
