"""The test server's scripts of character creation (gcpeer.py scripts 108
and 109): the creation character's server side while the client's creation
screen makes its choices. Every client message is read from the wire
against the character, item and mission protocols' rows and checked field
by field against what is due, answered text 14 {id, LAST_PART, "OK" or
"WRONG <what came> WANT <what was due>", ""}.

    108 a creation session. Text 14 {READY_ID, LAST_PART, "READY", ""},
      then in order:
      1. The chapter chosen (chapter 1, profession 1): the profession
         request 94 {1, 1}, then the dye of every dyeable equip slot,
         message 130 {slot, colour} for the slots 4, 2, 3, 6, 5, 0, 1 in
         that order, one colour (below 14) for all. Answered with the
         profession set (character message 182 {AGENT, 1, 0, 0}).
      2. A profession picked twice within 50 ms of the first request: the
         last one alone, 94 {1, 3} with the seven dyes as in 1; answered
         182 {AGENT, 3, 0, 0}.
      3. Three colour changes within 500 ms: 130 {6, 2}, then 130 {4, 4},
         then 130 {2, 3}, each answered with an item in the equipment
         (item message 348 {item, 0}) before the next is due.
      4. The create message 137 {name NAME, block}: the block's first word
         an appearance word of profession 3 and race 0, its second word 0.
         Answered with the character-created record (mission message 391
         {16 bytes 1..16, NAME, MAP, 64 summary bytes 0..63}).
      Then text 14 {DONE_ID, LAST_PART, "DONE", ""}; it serves until the
      client closes.

    109 hostile answers: text 14 {READY_ID, ...}, then without waiting for
      the client: the profession set of the creation agent with profession
      12 and of another agent with profession 5; an item message 348 of an
      item nobody asked for (0xFFFFFFFF); a creation failure 394 {25}; a
      created record with 65 summary bytes, one with 1024; then one with an
      empty name and no summary bytes. Then text 14 {DONE_ID, ...}; it
      serves until the client closes.

Standard library only.
"""
import struct

import charscripts
import itemproto
import missionproto

SCRIPT_SESSION = 108
SCRIPT_HOSTILE = 109
SCRIPTS = (SCRIPT_SESSION, SCRIPT_HOSTILE)

LAST_PART = 0x80000000
READY_ID = 0x524459
DONE_ID = 0x444F4E45

AGENT = 10
NAME = "Wren Alder"
MAP = 549
DYE_EQUIP_SLOTS = (4, 2, 3, 6, 5, 0, 1)
ITEM_COLORS = 14
ITEMS = (701, 702, 703)

# The appearance word's profession and race fields.
PROFESSION_SHIFT, PROFESSION_BITS = 20, 4
RACE_SHIFT, RACE_BITS = 30, 2


def answer(link, mid, got, want):
    if got == want:
        link.send(14, [mid, LAST_PART, "OK", ""])
        return True
    link.send(14, [mid, LAST_PART, ("WRONG %s WANT %s" % (got, want))[:255], ""])
    return False


def render(mid, values):
    if mid in missionproto.CLIENT_ROWS:
        return missionproto.render(mid, values)
    return charscripts.render(mid, values)


def expect(link, want):
    """Reads client messages until one renders as want (each answered)."""
    while True:
        mid, values = link.read()
        if answer(link, mid, render(mid, values), want):
            return


def expect_profession(link, chapter, profession):
    expect(link, "94 %d %d" % (chapter, profession))
    colour = None
    for slot in DYE_EQUIP_SLOTS:
        mid, values = link.read()
        got = render(mid, values)
        if colour is None and mid == 130 and values[0] == slot and values[1] < ITEM_COLORS:
            colour = values[1]
        answer(link, mid, got, "130 %d %s" % (slot, colour if colour is not None else "<colour below 14>"))


def send_char(link, mid, values):
    link.send_clear(charscripts.encode("char", mid, values))


def send_item(link, mid, values):
    link.send_clear(charscripts.encode("item", mid, values))


def created(name, summary):
    return missionproto.encode(391, [bytes(range(1, 17)), name, MAP, summary])


def check_create(link):
    mid, values = link.read()
    if mid != 137:
        answer(link, mid, render(mid, values), "137 \"%s\" <appearance of profession 3, race 0> 0" % NAME)
        return False
    name, block = values[0], values[1]
    appearance, zero = struct.unpack("<II", block)
    profession = (appearance >> PROFESSION_SHIFT) & ((1 << PROFESSION_BITS) - 1)
    race = (appearance >> RACE_SHIFT) & ((1 << RACE_BITS) - 1)
    got = "137 \"%s\" profession %d race %d then %d" % (name, profession, race, zero)
    return answer(link, mid, got, "137 \"%s\" profession 3 race 0 then 0" % NAME)


def run_session(link):
    link.send(14, [READY_ID, LAST_PART, "READY", ""])
    expect_profession(link, 1, 1)
    send_char(link, 182, [AGENT, 1, 0, 0])
    expect_profession(link, 1, 3)
    send_char(link, 182, [AGENT, 3, 0, 0])
    for (slot, colour), item in zip(((6, 2), (4, 4), (2, 3)), ITEMS):
        expect(link, "130 %d %d" % (slot, colour))
        send_item(link, 348, [item, 0])
    check_create(link)
    link.send_clear(created(NAME, bytes(range(64))))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_hostile(link):
    link.send(14, [READY_ID, LAST_PART, "READY", ""])
    send_char(link, 182, [AGENT, 12, 0, 0])
    send_char(link, 182, [AGENT + 1, 5, 0, 0])
    send_item(link, 348, [0xFFFFFFFF, 0])
    link.send_clear(missionproto.encode(394, [25]))
    link.send_clear(created(NAME, bytes(65)))
    link.send_clear(created(NAME, bytes(range(256)) * 4))
    link.send_clear(created("", b""))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_SESSION:
        run_session(link)
    elif script == SCRIPT_HOSTILE:
        run_hostile(link)
