#!/usr/bin/env python3
"""A test server for the client's auth and game connections on one port.

    gcpeer.py --port-file PATH

Listens on 127.0.0.1 and also holds a second port that is bound but not
listening, so that a connect to it is refused. Writes "PORT REFUSED_PORT"
to PATH (whole, then renamed) and takes the first connection as its control
connection: it ends itself when that one closes.

Every later connection starts with the client's clear hello, whose first
word tells the two servers apart:

- 0x000C0400, 16 bytes (auth): the hello is sent back as it came, then
  everything the client sends is read and dropped until it closes.
- 0x000C0500, 64 bytes (game): words 1 to 3 choose a script and its
  arguments. After the key agreement (server half, RC4 both ways) the
  script runs on the game protocol's messages:
    1 ping: sends ping 12, reads the frame-time answer 9 and sends its value
      back as latency 13; then serves until the client closes.
    2 reason: sends reason 11 with the value of word 2, then closes.
    3 text: sends server text 14 (word 2, word 3, "hello", "world").
    4 goodbye: waits for goodbye 8, then closes.
    5 broken: sends the clear bytes of a broken message built from word 2
      (0 truncated, 1 oversized, 2 id with bit 15 set, 3 unknown id) and
      word 3 (the receive row, or the id for kind 3); after a truncated one
      it closes.
    6 random: sends valid and damaged messages of every receive row, drawn
      from the seed in word 2 (bytes flipped, cut, extended, ids changed),
      then closes.
    7 character: decodes every client message against the game protocol's
      rows and the character protocol's own table (charproto.py), encodes
      the decoded fields again and compares the bytes with what came, and
      answers each message with server texts 14 {id, part, text, ""}: the
      rendering of its fields (charproto.render), or "MISMATCH" and the
      bytes in hex when they differ, in parts of at most 255 characters;
      part counts from 0 and has bit 31 set on the last one. A message it
      cannot read is answered with "UNDECODABLE" and the reason, after
      which the script reads on without answering until the client closes.
      Ends at goodbye 8.
    8 server messages: sends the character protocol's server messages of
      the case list word 2 (charproto.SERVER_CASES: 0 every row with full
      values, 1 the edge cases, 2 and 3 message 86 with 9 values and 144
      with 17 knots, one more than their rooms), each followed by server
      texts 14 {id, part, the calls the client makes of it
      (charproto.expected_calls, joined by ";"), ""} in parts as script 7's; then 14 {END_ID, LAST_PART, "END",
      ""}; then serves until the client closes.
    9 hostile server messages: from the seed in word 2, word 3 rounds of
      character messages, each valid, mutated (bytes flipped), truncated,
      oversized (a count or text length above its room, extra bytes), with
      out-of-range values (agent ids 0x7FFFFFFF, skill ids from 3433, counts
      at their maximum) or an id without a row (78, 84, 126, above 484);
      then text 14 {END_ID, LAST_PART, "END", ""} and serves until the
      client closes (a broken message ends the connection first).
    10 mission client messages: decodes every client message against the
      game protocol's rows and the mission protocol's own table
      (missionproto.py) and answers each mission message with server text
      14 {id, LAST_PART, missionproto.render of its fields, ""}; ends at
      goodbye 8.
    11 mission instance: the steps of missionproto.INSTANCE_STEPS, step k
      after the client's message 145 {k}, each followed by text 14
      {STEP_ID, k | LAST_PART, "STEP", ""}; every mission message of the
      client is answered as in script 10; ends at goodbye 8.
    12 hostile mission messages: from the seed in word 2, word 3 rounds of
      mission server messages, valid, mutated, truncated, oversized, with
      out-of-range values or ids without a row (missionproto.hostile_message);
      then text 14 {END_ID, LAST_PART, "END", ""} and serves until the client
      closes.
    13 guild session: the guild messages of guildproto.SESSION (connect,
      the own guild with a roster of 20, piecewise member updates, an
      invitation), then text 14 {END_ID, LAST_PART, "END", ""}; answers each
      guild request of the client with 305 {its cookie, 0} and text 14
      {id, LAST_PART, its decoded fields, ""}; ends at goodbye 8.
    14 hostile guild messages: from the seed in word 2, word 3 rounds of
      guild server messages, valid, mutated, truncated, oversized or ids
      without a row (guildproto.hostile_message); then text 14 {END_ID,
      LAST_PART, "END", ""} and serves until the client closes.
    15 account session: the account messages of accountproto.SESSION, then
      text 14 {END_ID, LAST_PART, "END", ""}; serves until the client closes.
    45, 46 hostile messages of the character, account, item and gadget
      clients, and a whole session of the four: see charscripts.py.
    40-42 party session, party mends and hostile party messages: see
      partyscripts.py.
    43, 44 cinematic session and hostile cinematic messages: cinepeer.py.
    50 entering an instance (the map-load notice, 397, then the socket
      closes under the client): see transferscripts.py.
    55, 56 comm and trade session and hostile comm and trade messages: see
      commscripts.py.
    57 texts that are not coded text in every text field of every mission
      and party server row: see noncodedscripts.py.
    60 the item windows' moves, equips and unequips, each checked field by
      field, and a drop of an item the server took away: see
      gmitemscripts.py.
    64 a merchant's offer, purchases checked field by field and answered
      with success and failure, then hostile offers; 65 a crafter's offer
      and the craft's material stacks checked; 90 a collector's offer and
      the trophy stacks of a collect checked; 95 a guild service purchase
      checked: see vendorscripts.py.
    66 a skill and an equipment build applied, what it sends decoded field
      by field: see templatescripts.py.
    74 a hero's equipment spec asked for and answered, and the build made
      of it applied; 84 the same after answers that are no spec for it:
      see templatescripts.py.
    67 attribute ranks of the player and a hero step by step, and heroes
      added to the own party: see sklistscripts.py.
    73 attribute and profession changes of the player and a hero step by
      step, for the skill list control: see sklistctlscripts.py.
    71 the character sheet's attributes, statistics, faction maxima and
      titles, its raise, lower and displayed-title requests checked field
      by field, then changes: see sheetscripts.py.
    72 the feat board's requests (message 139) checked against its pages
      and its 60-s cache, the lists of several boards and categories, and
      the rolling credits (395): see featscripts.py.
    68 the Inventory window's drags and double clicks, each request checked
      field by field, after a hostile placement: see invscripts.py.
    78 storage bags, materials, gold, a salvage offer and an upgrade offer,
      then the storage, auxiliary, salvage and upgrade windows' requests
      checked field by field: see invstoragescripts.py.
    243 book items, a page item and page texts, an open request, the book
      actions checked field by field, hostile open requests and the end of
      a reading: see bookscripts.py.
    76, 86 tournaments, entries, party lists and rounds for the tournament
      window, answered party-list requests, and hostile tournaments: see
      atnscripts.py.
    77, 87 the guild window pages' roster session and hostile pages: the
      own guild's roster, alliance, history, invitation and message of the
      day, each request answered: see guildscripts.py.
    94 the hero commander's mode and target commands, a locked target, the
      pet commander's commands and a vote, each checked field by field: see
      commanderscripts.py.
    108, 109 character creation: its profession, dye and create requests
      checked field by field and answered, and hostile answers: see
      charcreatescripts.py.
    92, 97 the account name and unlock pages: the page's offer, its requests
      (messages 57, 75 and 76) checked field by field and answered, and
      hostile answers: see unlockscripts.py.
    91, 96 the vendor window's guild pages: a registration, a cape and a
      faction adjustment checked field by field (messages 52, 54 and 51),
      and hostile offers with a cape out of the pickers' ranges: see
      vendorguildscripts.py.
    106 the deck builder, the weapon bar and the skill capture and place
      dialogs: messages 63, 48 and 35, 89 and 58 checked field by field and
      answered with the character and item protocols' updates: see
      skdlgscripts.py.
    115, 116 the trade window's partner: a whole trade with a modify round
      and an aborted one, each trade message checked: see tradescripts.py.
    110 the party windows' shared controls: invitations, a hero, a henchman
      and a pet arrive; the join panel's and party buttons' messages
      (153-156, 160, 166, 167, 173 and character message 29) checked field
      by field: see ptuiscripts.py.
    104 the walking controller and the world actions: a game master's
      controlled player, each request decoded and answered in order until
      the attack, then the right taken away: see charscripts.py.
  Client messages are decoded against the game protocol's send rows (bit 15
  of the id word masked), and in script 7 the character rows too; anything
  else ends the connection.
- A play hello (word 1 the build PLAY_BUILD, word 2 the program id 1): when
  word 3 (the play request's a) is CLOSE_AT_ONCE the connection closes
  before the key agreement; when it is a script number above (1 to 12), that
  script runs with words 4 and 5 (b and c) as its arguments; else after the
  key agreement the server sends server text 14 {PLAY_TAG, 0, words 3 to 15
  in hex (8 digits each, low byte first), ""} and serves until the client
  closes. Any other word 2 closes the connection.
"""
import argparse
import os
import random
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import charproto  # noqa: E402
import cinepeer  # noqa: E402
import guildproto  # noqa: E402
import itemproto  # noqa: E402
import accountproto  # noqa: E402
import missionproto  # noqa: E402
import msgproto as mp  # noqa: E402
import peerserve  # noqa: E402
from peerserve import recv_exact  # noqa: E402

AUTH_HELLO = 0x000C0400
GAME_HELLO = 0x000C0500
PLAY_BUILD = 37286
PLAY_PROGRAM = 1
PLAY_TAG = 0x504C4159
CLOSE_AT_ONCE = 0xC105ED

# The game protocol as the server sees it: what the client sends ...
CLIENT_ROWS = {
    8: [8],
    9: [9, mp.field(mp.DWORD)],
}
# ... and what the server sends.
SERVER_ROWS = {
    10: [10, mp.field(mp.DWORD), mp.field(mp.DWORD)],
    11: [11, mp.field(mp.DWORD)],
    12: [12],
    13: [13, mp.field(mp.DWORD)],
    14: [14, mp.field(mp.DWORD), mp.field(mp.DWORD), mp.field(mp.STRING, 1, 256),
         mp.field(mp.STRING, 1, 256)],
}
# A valid message of every server row.
SAMPLES = {
    10: [7, 0],
    11: [55],
    12: [],
    13: [120],
    14: [1, 2, "hello", "world"],
}


class GameLink(peerserve.ServerLink):
    """The enciphered game connection after the key agreement."""

    def __init__(self, conn):
        super().__init__(conn, CLIENT_ROWS, SERVER_ROWS)

    def drain(self):
        while True:
            self.read()


class CharLink(GameLink):
    """The game connection with the character protocol's client rows."""

    TEXT_PART = 255
    LAST_PART = 0x80000000

    def __init__(self, conn):
        # The item protocol's client messages are read too (and not answered).
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **charproto.CLIENT_ROWS,
                                                   **itemproto.CLIENT_ROWS}, SERVER_ROWS)

    def read_raw(self):
        """The next client message: (id word, its bytes, id, values)."""
        while True:
            if self.pending:
                reader = mp.Reader(self.pending)
                try:
                    id_word, mid, values = mp.decode(self.client_rows, reader, 0x7FFF)
                    raw = self.pending[:reader.pos]
                    self.pending = self.pending[reader.pos:]
                    return id_word, raw, mid, values
                except EOFError:
                    pass
            chunk = self.conn.recv(65536)
            if not chunk:
                raise EOFError
            self.pending += self.incoming.process(chunk)

    def answer_each(self):
        while True:
            try:
                id_word, raw, mid, values = self.read_raw()
            except mp.DecodeError as error:
                # Said before the connection ends, and the rest read, so
                # that the answers already sent arrive (a close with unread
                # bytes would reset the connection).
                text = "UNDECODABLE %s: %s" % (error, self.pending[:32].hex())
                self.send(14, [0, self.LAST_PART, text[:self.TEXT_PART], ""])
                while self.conn.recv(65536):
                    pass
                return
            if mid == 8:
                return
            if mid not in charproto.CLIENT_ROWS:
                continue
            again = mp.encode(self.client_rows[mid], values, id_word)
            if again == raw:
                text = charproto.render(mid, values)
            else:
                text = "MISMATCH " + raw.hex()
            parts = [text[k:k + self.TEXT_PART] for k in range(0, len(text), self.TEXT_PART)]
            for k, part in enumerate(parts):
                last = self.LAST_PART if k == len(parts) - 1 else 0
                self.send(14, [mid, k | last, part, ""])


def broken(kind, row):
    """Clear bytes of a broken message."""
    if kind == 3:
        return struct.pack("<H", row)
    valid = mp.encode(SERVER_ROWS[row], SAMPLES[row])
    if kind == 0:
        return valid[:-1]
    if kind == 1:
        if row == 14:
            return struct.pack("<HIIH", 14, 1, 2, 256) + b"x\0" * 256
        return valid + struct.pack("<H", 0x7FFF)
    return struct.pack("<H", row | 0x8000) + valid[2:]


def damaged(rng):
    """A few messages, the last one damaged at random."""
    rows = sorted(SAMPLES)
    out = b""
    for _ in range(rng.randrange(3)):
        row = rng.choice([10, 12, 13, 14])
        out += mp.encode(SERVER_ROWS[row], SAMPLES[row])
    row = rng.choice(rows)
    msg = bytearray(mp.encode(SERVER_ROWS[row], SAMPLES[row]))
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


END_ID = 0xFFFF


class ServerCharLink(GameLink):
    """The game connection that sends the character protocol's server rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, CLIENT_ROWS,
                                      {**SERVER_ROWS, **charproto.SERVER_ROWS})

    def send_text(self, mid, text):
        parts = [text[k:k + CharLink.TEXT_PART]
                 for k in range(0, len(text), CharLink.TEXT_PART)] or [""]
        for k, part in enumerate(parts):
            last = CharLink.LAST_PART if k == len(parts) - 1 else 0
            self.send(14, [mid, k | last, part, ""])

    def send_cases(self, which):
        for mid, values in charproto.SERVER_CASES.get(which, []):
            self.send(mid, charproto.wire_values(mid, values))
            self.send_text(mid, ";".join(charproto.expected_calls(mid, values)))
        self.send_text(END_ID, "END")
        self.drain()

    def send_hostile(self, seed, rounds):
        rng = random.Random(seed)
        out = b""
        for _ in range(rounds):
            out += hostile_message(rng)
            if len(out) > 4096:
                self.send_clear(out)
                out = b""
        self.send_clear(out)
        self.send_text(END_ID, "END")
        self.drain()


def _hostile_value(rng, mid, values):
    """values with one field set out of its range."""
    _, kinds, _ = charproto.SERVER[mid]
    if not kinds:
        return values
    k = rng.randrange(len(values))
    kind, n, name = kinds[k]
    if kind == "dword":
        values[k] = rng.choice([0x7FFFFFFF, 0xFFFFFFFF, 0])
    elif kind in ("int8", "int16", "int32"):
        width = {"int8": 0xFF, "int16": 0xFFFF, "int32": 0xFFFFFFFF}[kind]
        values[k] = rng.choice([3433, 3434, 0xFFFF, 2077, 51, 48, 877, 0x7FFFFFFF, width]) & width
    elif kind == "list":
        values[k] = [rng.choice([0, 3433, 0xFFFFFFFF]) for _ in range(n)]
    return values


def hostile_message(rng):
    """One character message: valid, or damaged in one way."""
    choice = rng.randrange(8)
    if choice == 0:
        return struct.pack("<H", rng.choice([78, 84, 126, 485, 0x7FFF])) + \
            bytes(rng.randrange(256) for _ in range(rng.randrange(16)))
    mid = rng.choice(sorted(charproto.SERVER_ROWS))
    values = charproto.sample(mid)
    if choice == 1:
        values = _hostile_value(rng, mid, values)
    desc = charproto.SERVER_ROWS[mid]
    msg = bytearray(mp.encode(desc, charproto.wire_values(mid, values)))
    if choice == 2:
        for _ in range(1 + rng.randrange(4)):
            msg[rng.randrange(len(msg))] ^= 1 + rng.randrange(255)
    elif choice == 3:
        del msg[rng.randrange(len(msg)):]
    elif choice == 4:
        # A count or a text length just above its room, where the message
        # has one; else extra bytes.
        _, kinds, _ = charproto.SERVER[mid]
        offset = 2
        for (kind, n, _), v in zip(kinds, values):
            if kind in ("list", "bytes", "text"):
                msg[offset:offset + 2] = struct.pack("<H", n + 1 + rng.randrange(2) * 1000)
                break
            if kind == "struct":
                msg[offset] = min(255, n + 1 + rng.randrange(200))
                break
            offset += {"int8": 1, "int16": 2, "int32": 4, "dword": 4, "point": 8,
                       "vec3": 12}[kind]
        else:
            msg += bytes(rng.randrange(256) for _ in range(1 + rng.randrange(64)))
    elif choice == 5:
        msg[0:2] = struct.pack("<H", rng.randrange(0x10000))
    return bytes(msg)


class MissionLink(GameLink):
    """The game connection with the mission protocol's client rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **missionproto.CLIENT_ROWS},
                                      SERVER_ROWS)

    def answer(self, mid, values):
        if mid in missionproto.CLIENT_ROWS:
            text = missionproto.render(mid, values)[:CharLink.TEXT_PART]
            self.send(14, [mid, CharLink.LAST_PART, text, ""])

    def answer_each(self):
        while True:
            mid, values = self.read()
            if mid == 8:
                return
            self.answer(mid, values)

    def run_instance(self):
        for k, step in enumerate(missionproto.INSTANCE_STEPS):
            while True:
                mid, values = self.read()
                if mid == 8:
                    return
                self.answer(mid, values)
                if mid == 145 and values[0] == k:
                    break
            for mid, values in step:
                self.send_clear(missionproto.encode(mid, values))
            self.send(14, [missionproto.STEP_ID, k | CharLink.LAST_PART, "STEP", ""])
        self.answer_each()


class ServerMissionLink(GameLink):
    """The game connection that sends the mission protocol's server rows."""

    def send_hostile(self, seed, rounds):
        rng = random.Random(seed)
        out = b""
        for _ in range(rounds):
            out += missionproto.hostile_message(rng)
            if len(out) > 4096:
                self.send_clear(out)
                out = b""
        self.send_clear(out)
        self.send(14, [END_ID, CharLink.LAST_PART, "END", ""])
        self.drain()


class GuildLink(GameLink):
    """The game connection with the guild protocol's rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **guildproto.CLIENT_ROWS},
                                      SERVER_ROWS)

    def run_session(self):
        for mid, values in guildproto.SESSION:
            self.send_clear(guildproto.encode(mid, values))
        self.send(14, [END_ID, CharLink.LAST_PART, "END", ""])
        while True:
            mid, values = self.read()
            if mid == 8:
                return
            if mid in guildproto.CLIENT_ROWS:
                if mid not in (185, 186):
                    self.send_clear(guildproto.encode(305, [values[0], 0]))
                text = guildproto.render(mid, values)[:CharLink.TEXT_PART]
                self.send(14, [mid, CharLink.LAST_PART, text, ""])

    def send_hostile(self, seed, rounds):
        rng = random.Random(seed)
        out = b""
        for _ in range(rounds):
            out += guildproto.hostile_message(rng)
            if len(out) > 4096:
                self.send_clear(out)
                out = b""
        self.send_clear(out)
        self.send(14, [END_ID, CharLink.LAST_PART, "END", ""])
        self.drain()


class AccountLink(GameLink):
    """The game connection that sends the account protocol's messages."""

    def run_account_session(self):
        for mid, values in accountproto.SESSION:
            self.send_clear(accountproto.encode(mid, values))
        self.send(14, [END_ID, CharLink.LAST_PART, "END", ""])
        self.drain()


def serve_play(conn, hello, words):
    if words[2] != PLAY_PROGRAM or words[3] == CLOSE_AT_ONCE:
        return
    # The cinematic scripts.
    if words[3] in cinepeer.SCRIPTS:
        cinepeer.run(GameLink, conn, words[3], words[4], words[5])
        return
    if 1 <= words[3] <= 15:
        link = link_for(conn, words[3])
        run_script(link, words[3], words[4], words[5])
        return
    link = GameLink(conn)
    link.send(14, [PLAY_TAG, 0, hello[12:].hex(), ""])
    link.drain()


def link_for(conn, script):
    if script == 15:
        return AccountLink(conn)
    if script in (13, 14):
        return GuildLink(conn)
    if script in (10, 11):
        return MissionLink(conn)
    if script == 12:
        return ServerMissionLink(conn)
    if script == 7:
        return CharLink(conn)
    if script in (8, 9):
        return ServerCharLink(conn)
    return GameLink(conn)


def serve_game(conn, words):
    # The cinematic scripts.
    if words[1] in cinepeer.SCRIPTS:
        cinepeer.run(GameLink, conn, words[1], words[2], words[3])
        return
    link = link_for(conn, words[1])
    run_script(link, words[1], words[2], words[3])


def run_script(link, script, arg1, arg2):
    if script == 1:
        link.send(12, [])
        mid, values = link.read()
        if mid != 9:
            return
        link.send(13, [values[0]])
        link.drain()
    elif script == 2:
        link.send(11, [arg1])
    elif script == 3:
        link.send(14, [arg1, arg2, "hello", "world"])
        link.drain()
    elif script == 4:
        while link.read()[0] != 8:
            pass
    elif script == 5:
        # The hello's words come from the client: a row without a sample
        # (say a play hello that names this script by chance) is refused.
        if arg1 != 3 and arg2 not in SAMPLES:
            print("gcpeer: script 5 names receive row %d, which has no sample: closing" % arg2,
                  file=sys.stderr, flush=True)
            return
        link.send_clear(broken(arg1, arg2))
        if arg1 != 0:
            link.drain()
    elif script == 6:
        link.send_clear(damaged(random.Random(arg1)))
    elif script == 7:
        link.answer_each()
    elif script == 8:
        link.send_cases(arg1)
    elif script == 9:
        link.send_hostile(arg1, arg2)
    elif script == 10:
        link.answer_each()
    elif script == 11:
        link.run_instance()
    elif script == 12:
        link.send_hostile(arg1, arg2)
    elif script == 13:
        link.run_session()
    elif script == 14:
        link.send_hostile(arg1, arg2)
    elif script == 15:
        link.run_account_session()


# ---------------------------------------------------------------------------
# Script files of their own join the peer here: a play hello naming one of a
# module's SCRIPTS runs it (its run_script) over a link of the given class;
# every other hello and script goes on as before.


_script_owners = {}


def add_scripts(scripts_module, link_class):
    global serve_play, link_for, run_script
    # Each script number names one script: a second module claiming it would
    # silently take the first one's clients.
    for number in scripts_module.SCRIPTS:
        if number in _script_owners:
            raise SystemExit(f"gcpeer: script {number} is claimed by both {_script_owners[number]} "
                             f"and {scripts_module.__name__}")
        _script_owners[number] = scripts_module.__name__
    serve_before, link_before, run_before = serve_play, link_for, run_script

    def serve(conn, hello, words):
        if words[2] == PLAY_PROGRAM and words[3] in scripts_module.SCRIPTS:
            run_script(link_for(conn, words[3]), words[3], words[4], words[5])
            return
        serve_before(conn, hello, words)

    def link(conn, script):
        if script in scripts_module.SCRIPTS:
            return link_class(conn)
        return link_before(conn, script)

    def run(link, script, arg1, arg2):
        if script in scripts_module.SCRIPTS:
            scripts_module.run_script(link, script, arg1, arg2)
            return
        run_before(link, script, arg1, arg2)

    serve_play, link_for, run_script = serve, link, run


# ---------------------------------------------------------------------------
# The party scripts 40 to 42 (partyscripts.py, on partyproto.py's rows): a
# play hello naming one of them runs it.

import partyproto  # noqa: E402
import partyscripts  # noqa: E402


class PartyLink(GameLink):
    """The game connection with the party protocol's client rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **partyproto.CLIENT_ROWS},
                                      SERVER_ROWS)


add_scripts(partyscripts, PartyLink)


# ---------------------------------------------------------------------------
# The transfer scripts 50 to 52 (transferscripts.py, on missionproto.py's
# rows): a play hello naming one of them runs it.

import transferscripts  # noqa: E402

add_scripts(transferscripts, MissionLink)


# ---------------------------------------------------------------------------
# The scripts 45 to 49 of the character, account, item and gadget clients
# together (charscripts.py): a play hello naming one of them runs it, on a
# link that reads the character and item clients' messages.

import charscripts  # noqa: E402

add_scripts(charscripts, CharLink)


# ---------------------------------------------------------------------------
# The item helpers' script 60 (gmitemscripts.py): a play hello naming it
# runs it, on the link that reads the character and item clients' messages.

import gmitemscripts  # noqa: E402

add_scripts(gmitemscripts, CharLink)


# ---------------------------------------------------------------------------
# The build templates' script 66 (templatescripts.py): a play hello naming it
# runs it, on the link that reads the character and item clients' messages.

import templatescripts  # noqa: E402

add_scripts(templatescripts, CharLink)


# ---------------------------------------------------------------------------
# The vendor window's scripts 64, 65, 90 and 95 (vendorscripts.py): a play hello naming it
# runs it, on the link that reads the character and item clients' messages.

import vendorscripts  # noqa: E402

add_scripts(vendorscripts, CharLink)


# ---------------------------------------------------------------------------
# The character sheet's script 71 (sheetscripts.py): a play hello naming it
# runs it, on the link that reads the character and item clients' messages.

import sheetscripts  # noqa: E402

add_scripts(sheetscripts, CharLink)


# ---------------------------------------------------------------------------
# The feat board's and credits' script 72 (featscripts.py, on missionproto.py's
# rows): a play hello naming it runs it.

import featscripts  # noqa: E402

add_scripts(featscripts, MissionLink)
# The Inventory window's script 68 (invscripts.py): a play hello naming it
# runs it, on the link that reads the character and item clients' messages.

import invscripts  # noqa: E402

add_scripts(invscripts, CharLink)
# The storage, salvage, upgrade and auxiliary windows' script 78
# (invstoragescripts.py), on the same link.

import invstoragescripts  # noqa: E402

add_scripts(invstoragescripts, CharLink)
# The book reader's script 243 (bookscripts.py): a play hello naming it runs
# it, on the link that reads the character and item clients' messages.

import bookscripts  # noqa: E402

add_scripts(bookscripts, CharLink)


# ---------------------------------------------------------------------------
# The comm and trade scripts 55 and 56 (commscripts.py, on commproto.py's
# rows): a play hello naming one of them runs it.

import commscripts  # noqa: E402


class CommLink(GameLink):
    """The game connection with the comm and trade protocols' rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **commscripts.client_rows()},
                                      {**SERVER_ROWS, **commscripts.server_rows()})


add_scripts(commscripts, CommLink)

# The trade window's scripts 115 and 116 (tradescripts.py): the server plays
# the partner of a whole and of an aborted trade and checks each trade
# message it receives, on the comm link's rows.
import tradescripts  # noqa: E402

add_scripts(tradescripts, CommLink)


# ---------------------------------------------------------------------------
# Script 57 (noncodedscripts.py): texts that are not coded text in every text
# field of every mission and party server row, on a link that reads the
# mission, party, comm and trade clients' messages.

import noncodedscripts  # noqa: E402


class SocialLink(GameLink):
    """The game connection with the mission, party, comm and trade rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(
            self, conn, {**CLIENT_ROWS, **missionproto.CLIENT_ROWS, **partyproto.CLIENT_ROWS,
                         **commscripts.client_rows()},
            {**SERVER_ROWS, **commscripts.server_rows()})


add_scripts(noncodedscripts, SocialLink)


# ---------------------------------------------------------------------------
# Script 67 (sklistscripts.py): attribute ranks of the player and a hero step
# by step, and heroes added to the own party, on a link that reads the
# character and party clients' messages.

import sklistscripts  # noqa: E402


class SkillListLink(GameLink):
    """The game connection with the character and party protocols' rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **charproto.CLIENT_ROWS,
                                                   **itemproto.CLIENT_ROWS, **partyproto.CLIENT_ROWS},
                                      SERVER_ROWS)


add_scripts(sklistscripts, SkillListLink)

# Script 73 (sklistctlscripts.py): attribute and profession changes of the
# player and a hero step by step, for the skill list control, on the same link.
import sklistctlscripts  # noqa: E402

add_scripts(sklistctlscripts, SkillListLink)


# ---------------------------------------------------------------------------
# The tournament window's scripts 76 and 86 (atnscripts.py, on
# missionproto.py's rows): a play hello naming one of them runs it.

import atnscripts  # noqa: E402

add_scripts(atnscripts, MissionLink)


def serve_client(conn):
    with conn:
        try:
            first = recv_exact(conn, 4)
            word = struct.unpack("<I", first)[0]
            if word == AUTH_HELLO:
                hello = first + recv_exact(conn, 12)
                conn.sendall(hello)
                while conn.recv(65536):
                    pass
            elif word == GAME_HELLO:
                hello = first + recv_exact(conn, 60)
                words = struct.unpack("<16I", hello)
                if words[1] == PLAY_BUILD:
                    serve_play(conn, hello, words)
                else:
                    serve_game(conn, words)
        except (EOFError, mp.DecodeError, ConnectionError):
            pass


def serve(port_file):
    refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refused.bind(("127.0.0.1", 0))
    peerserve.serve(port_file, serve_client, also=(refused,))


# ---------------------------------------------------------------------------
# The guild window pages' scripts 77 and 87 (guildscripts.py, on
# guildproto.py's rows): a play hello naming one of them runs it.
import guildscripts  # noqa: E402

add_scripts(guildscripts, GuildLink)

# ---------------------------------------------------------------------------
# The party windows' script 94 (commanderscripts.py): a play hello naming it
# runs it, on the link that reads the character and item clients' messages.
import commanderscripts  # noqa: E402

add_scripts(commanderscripts, CharLink)


# ---------------------------------------------------------------------------
# The account name and unlock pages' scripts 92 and 97 (unlockscripts.py), on
# the link that reads the character and item clients' messages.

import unlockscripts  # noqa: E402

add_scripts(unlockscripts, CharLink)


# ---------------------------------------------------------------------------
# The vendor window's guild pages' scripts 91 and 96 (vendorguildscripts.py),
# on a link that reads the character, item and guild clients' messages.
import vendorguildscripts  # noqa: E402


class CharGuildLink(CharLink):
    """The game connection with the character, item and guild rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **charproto.CLIENT_ROWS,
                                                   **itemproto.CLIENT_ROWS, **guildproto.CLIENT_ROWS},
                                      SERVER_ROWS)


add_scripts(vendorguildscripts, CharGuildLink)


# ---------------------------------------------------------------------------
# The deck builder's, weapon bar's and skill dialogs' script 106
# (skdlgscripts.py), on the link that reads the character and item clients'
# messages.
import skdlgscripts  # noqa: E402

add_scripts(skdlgscripts, CharLink)


# The party windows' shared controls' script 110 (ptuiscripts.py), on a link
# that reads the character and party clients' messages.
import ptuiscripts  # noqa: E402


class CharPartyLink(CharLink):
    """The game connection with the character and party rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **charproto.CLIENT_ROWS,
                                                   **partyproto.CLIENT_ROWS}, SERVER_ROWS)


add_scripts(ptuiscripts, CharPartyLink)
# Character creation's scripts 108 and 109 (charcreatescripts.py), on a link
# that reads the character, item and mission clients' messages.
import charcreatescripts  # noqa: E402


class CharCreateLink(CharLink):
    """The game connection with the character, item and mission rows."""

    def __init__(self, conn):
        peerserve.ServerLink.__init__(self, conn, {**CLIENT_ROWS, **charproto.CLIENT_ROWS,
                                                   **itemproto.CLIENT_ROWS, **missionproto.CLIENT_ROWS},
                                      SERVER_ROWS)


add_scripts(charcreatescripts, CharCreateLink)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    serve(args.port_file)
    return 0


if __name__ == "__main__":
    # The servers of a run share one log: each line goes out in one write,
    # so that no other server's line lands inside it.
    sys.stderr.reconfigure(write_through=False, line_buffering=True)
    sys.exit(main())
