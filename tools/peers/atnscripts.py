"""The test server's tournament scripts (gcpeer.py scripts 76 and 86), on
the mission protocol's rows (missionproto.py), for the automated-tournament
window.

    76 tournaments: a batch (366, 368 for each of TOURNAMENTS, 367), the
      player's entry 372 {TOURN_A, instance REGISTERED, value 1, "Reg"}, the
      parties of PARTIES (375 each) and the round 376 {TOURN_A, ROUND, 1};
      then text 14 {END_ID, LAST_PART, "END", ""}. Each party-list request
      of the client (148) is answered with text 14 {148, LAST_PART, its
      decoded fields, ""} and the round again (375s and 376). Ends at
      goodbye 8.
    86 hostile tournaments: a batch of HOSTILE_TOURNAMENTS (ids near
      0x7FFFFFFF, instance count 65535, ticket type 40, period 9), parties
      whose opponents lie outside the instance (99, 0xFFFE) or name
      themselves, with status 200; then text 14 {END_ID, LAST_PART, "END",
      ""}; answers 148 as script 76; ends at goodbye 8.

The values are written by the protocol's field positions (f1-f23 of message
368, fields 1-20 of message 375); the client's test reads them back through
the window's own field table.

Standard library only.
"""
import missionproto

SCRIPT_SESSION = 76
SCRIPT_HOSTILE = 86
SCRIPTS = (SCRIPT_SESSION, SCRIPT_HOSTILE)

END_ID = 0xFFFF
LAST_PART = 0x80000000
TEXT_PART = 255

TOURN_A = 0x7FFFFFF0
TOURN_B = 12
REGISTERED = 2
ROUND = 2


def tournament(f):
    """Message 368's 23 fields from a dict of field number to value (0
    elsewhere)."""
    return [f.get(k, 0) for k in range(1, 24)]


# f1 id, f2 kind, f3 name, f4 description, f5 age, f6 start, f7 end, f8
# next, f9-f10, f11 round count, f12 stage kind, f13 current round, f14
# instance count, f15-f16 type values, f17-f18, f19 entry value, f20 ticket
# type, f21 ticket count, f22, f23 period.
TOURNAMENTS = [
    tournament({1: TOURN_A, 2: 1, 3: 2690, 4: 4444, 6: 788918399, 7: 788918400, 8: 700, 9: 77, 10: 78,
                11: 5, 12: 2, 13: 3, 14: 4, 15: 40, 16: 41, 17: 79, 18: 80, 19: 500, 20: 12, 21: 3,
                22: 81, 23: 2}),
    tournament({1: TOURN_B, 2: 0, 3: 2691, 4: 100298, 6: 100, 7: 200, 8: 150, 11: 3, 12: 0, 13: 0,
                14: 2, 23: 1}),
]


def party(first, name, tag, opponent, a, b, number, still_in, column, status):
    """Message 375's 20 fields: stat set A is fields 5-8, 10, 9 and stat set
    B fields 11-14, 16, 15 (counters 1-6)."""
    return [first, name, tag, opponent, a[0], a[1], a[2], a[3], a[5], a[4], b[0], b[1], b[2], b[3], b[5], b[4],
            number, still_in, column, status]


PARTIES = [
    party(1, "Ash", "ASH", 1, (1, 2, 3, 4, 5, 6), (11, 12, 13, 14, 15, 16), 0, 1, 9, 2),
    party(2, "Birch", "", 0, (21, 22, 23, 24, 25, 26), (31, 32, 33, 34, 35, 36), 7, 1, 0, 5),
    party(3, "Cedar", "CD", 0xFFFF, (41, 42, 43, 44, 45, 46), (51, 52, 53, 54, 55, 56), 0, 0, 3, 13),
]

HOSTILE_TOURNAMENTS = [
    tournament({1: 0x7FFFFFFF - k, 2: k % 3, 3: 2690, 4: 4444, 6: 0xFFFFFFFF, 7: 0xFFFFFFFF, 8: 0xFFFFFFFF,
                11: 255, 12: 200, 13: 255, 14: 0xFFFF, 15: 0xFFFF, 16: 0xFFFF, 19: 0xFFFFFFFF, 20: 40 + k,
                21: 255, 23: 9 if k % 2 else 255})
    for k in range(4)
]
HOSTILE_PARTIES = [
    party(1, "X" * 63, "TAGXX", 99, (255,) * 6, (255,) * 6, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 200),
    party(2, "Y", "", 0xFFFE, (0,) * 6, (0,) * 6, 0, 1, 0, 0),
    party(3, "Z", "", 2, (1,) * 6, (1,) * 6, 1, 1, 1, 5),
]


def send_round(link, tourn, parties):
    for values in parties:
        link.send_clear(missionproto.encode(375, values))
    link.send_clear(missionproto.encode(376, [tourn, ROUND, 1]))


def answer_requests(link, tourn, parties):
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        if mid in missionproto.CLIENT_ROWS:
            link.send(14, [mid, LAST_PART, missionproto.render(mid, values)[:TEXT_PART], ""])
        if mid == 148:
            send_round(link, tourn, parties)


def run_session(link, tournaments, parties, tourn):
    link.send_clear(missionproto.encode(366, []))
    for values in tournaments:
        link.send_clear(missionproto.encode(368, values))
    link.send_clear(missionproto.encode(367, []))
    link.send_clear(missionproto.encode(372, [tourn, REGISTERED, 1, "Reg"]))
    send_round(link, tourn, parties)
    link.send(14, [END_ID, LAST_PART, "END", ""])
    answer_requests(link, tourn, parties)


def run_script(link, script, arg1, arg2):
    del arg1, arg2
    if script == SCRIPT_SESSION:
        run_session(link, TOURNAMENTS, PARTIES, TOURN_A)
    elif script == SCRIPT_HOSTILE:
        run_session(link, HOSTILE_TOURNAMENTS, HOSTILE_PARTIES, 0x7FFFFFFF)
