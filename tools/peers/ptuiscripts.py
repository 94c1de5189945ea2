"""The test server's script of the party windows' shared controls (gcpeer.py
script 110): invitations, joins, a hero, a henchman and a pet arrive as
party and character messages; the party entries, join panel and party
buttons make the client send its party and character messages, which the
script checks field by field in order.

    110 the entry: the player 10 controls agent 500 (character message 88);
      hero 5 joins as agent 50 (114, 113); the own party 7 of players 10
      and 11, hero 50 and henchman 60 (465, 458, 449, 446, 466, 433); the
      player's pet 80 (177); parties 20 and 21 invite the own party (452)
      and party 22 is invited (451). Then text 14 {ENTRY_ID, LAST_PART,
      "ENTRY", ""}. It reads the client's messages and checks each against
      COMMANDS in order, answering text 14 {id, LAST_PART, "OK" or "WRONG
      <what came> WANT <what was due>", ""}; a step request 173 {k} also
      sends STEPS[k] and then text 14 {STEP_ID, k | LAST_PART, "STEP", ""}.
      After the last command: text 14 {DONE_ID, LAST_PART, "DONE", ""}, and
      serves until the client closes.

Standard library only.
"""
import charproto
import charscripts
import partyproto
import partyscripts

SCRIPT_PARTY_UI = 110
SCRIPTS = (SCRIPT_PARTY_UI,)

LAST_PART = 0x80000000
ENTRY_ID = 0x454E5452
STEP_ID = 0xFFFE
DONE_ID = 0x444F4E45
STEP_REQUEST = 173

PLAYER, AGENT, OTHER = 10, 500, 11
HERO, HERO_AGENT = 5, 50
HENCHMAN = 60
PET = 80
OWN = 7


def entry():
    c, p = "char", "party"
    return [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Leader"]),
        (c, 114, [HERO, 20, 1, 2, 10, 11, 12, 0]),
        (c, 113, [HERO, HERO_AGENT, HERO_AGENT, 1]),
        (p, 465, [OWN]), (p, 458, [OWN, PLAYER, 0]), (p, 458, [OWN, OTHER, 0]),
        (p, 449, [OWN, PLAYER, HERO_AGENT, 5, 0]), (p, 446, [OWN, HENCHMAN, "Henchman", 0, 0]),
        (p, 466, [OWN]), (p, 433, [OWN, 1]),
        (c, 177, [PET, AGENT, "Pet", 0, 0, 1]),
        (p, 465, [20]), (p, 458, [20, 30, 0]), (p, 466, [20]),
        (p, 465, [21]), (p, 458, [21, 31, 0]), (p, 458, [21, 32, 0]), (p, 466, [21]),
        (p, 465, [22]), (p, 458, [22, 33, 0]), (p, 466, [22]),
        (p, 452, [20]), (p, 452, [21]), (p, 451, [22]),
    ]


# The steps the client asks for with 173 {k}.
STEPS = [
    # 0: party 20 withdraws its invitation (the join panel moves on to 21).
    [("party", 454, [20])],
    # 1: party 21's second player leaves it.
    [("party", 463, [21, 32])],
]

# What the clicks send, in order: the join panel's Accept on party 20, the
# step that withdraws it, Decline on 21, the kick button on the outgoing
# invitation (155), the henchman (166) and player 11 (167), the hard-mode
# button (153), then the leave button (160 and the all-heroes kick 29
# {38}).
COMMANDS = [
    "154 20",
    "173 0",
    "156 21",
    "173 1",
    "155 22",
    "166 %d" % HENCHMAN,
    "167 %d" % OTHER,
    "153 1",
    "160",
    "29 38",
]


def encode(module, mid, values):
    if module == "party":
        return partyproto.encode(mid, values)
    return charscripts.encode(module, mid, values)


def render(mid, values):
    if mid in partyproto.CLIENT_ROWS:
        return partyscripts.render(mid, values)
    return charscripts.render(mid, values)


def send_all(link, messages):
    out = b""
    for module, mid, values in messages:
        out += encode(module, mid, values)
    if out:
        link.send_clear(out)


def run_party_ui(link):
    send_all(link, entry())
    link.send(14, [ENTRY_ID, LAST_PART, "ENTRY", ""])
    k = 0
    while k < len(COMMANDS):
        mid, values = link.read()
        if mid == 8:
            return
        got = render(mid, values)
        if got == COMMANDS[k]:
            link.send(14, [mid, LAST_PART, "OK", ""])
            k += 1
        else:
            link.send(14, [mid, LAST_PART, ("WRONG %s WANT %s" % (got, COMMANDS[k]))[:255], ""])
        if mid == STEP_REQUEST and values[0] < len(STEPS):
            send_all(link, STEPS[values[0]])
            link.send(14, [STEP_ID, values[0] | LAST_PART, "STEP", ""])
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_PARTY_UI:
        run_party_ui(link)


assert all(mid in charproto.CLIENT_ROWS or mid in partyproto.CLIENT_ROWS
           for mid in (int(c.split()[0]) for c in COMMANDS))
