"""The test server's script of the character sheet (gcpeer.py script 71):
the player's attributes, statistics, faction maxima and titles arrive as
character messages; the client's raise, lower and displayed-title requests
are checked field by field from the wire; then changed statistics, a
changed faction maximum, the displayed title and a title's new points.

    71 the map entry of sheet_entry (player 3 with agent 10, professions 1
      and 2, 10 free attribute points, attribute word 2 at rank 3, the
      statistics, the four faction maxima, two title tracks and title 5
      between them), then text 14 {MAP_ID, LAST_PART, "MAP", ""}. It reads
      the client's messages and checks each against sheet_commands in
      order (raise and lower the attribute, display title 5, clear it),
      answering text 14 {id, LAST_PART, "OK" or "WRONG <what came> WANT
      <what was due>", ""}. Then the changes of sheet_changes, text 14
      {DONE_ID, LAST_PART, "DONE", ""}, and it serves until the client
      closes.

Standard library only.
"""
import charscripts

SCRIPT_SHEET = 71
SCRIPTS = (SCRIPT_SHEET,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45

PLAYER, AGENT = 3, 10
POINTS_AVAIL, POINTS_TOTAL = 10, 20
TITLE, TRACK, NEXT_TRACK = 5, 1, 2
# Statistics 0-14: experience 2000, statistic 9 at 12, faction 2's current
# points and lifetime total at 50, statistics 13 and 14 at 30 and 50.
STATS = [2000, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 50, 50, 30, 50]
MAXIMA = [5000, 6000, 7000, 8000]
# Coded texts: one value word each (text ids 0x10 to 0x13).
PROGRESS_FORMAT, DESC_FORMAT = "\u0110", "\u0111"


def sheet_entry(attrib):
    c = "char"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (c, 182, [AGENT, 1, 2, 0]),
        (c, 55, [AGENT, POINTS_AVAIL, POINTS_TOTAL]),
        (c, 59, [AGENT, attrib, 3, 3]),
        (c, 232, list(STATS)),
    ]
    out += [(c, 233 + k, [MAXIMA[k]]) for k in range(4)]
    out += [
        (c, 242, [TRACK, 0, 1, "\u0112"]),
        (c, 242, [NEXT_TRACK, 0, 2, "\u0113"]),
        (c, 245, [TITLE, 0, 15, TRACK, 10, NEXT_TRACK, 20, 0, 0, PROGRESS_FORMAT, DESC_FORMAT]),
    ]
    return out


def sheet_commands(attrib):
    """The client messages due, rendered as the server reads them: the raise
    takes the agent's first sequence, the lower the second."""
    return [
        "13 %d 0 %d" % (AGENT, attrib),
        "12 %d 1 %d" % (AGENT, attrib),
        "86 %d" % TITLE,
        "87",
    ]


def sheet_changes():
    """Faction 2's new points (statistics 11 and 12), faction 0's first
    points (a delta of statistic 2), faction 1's new maximum, title track 1
    displayed by the player, and title 5 at 18 points."""
    stats = list(STATS)
    stats[11], stats[12] = 55, 60
    c = "char"
    return [(c, 232, stats), (c, 237, [2, 7]), (c, 234, [9000]), (c, 243, [PLAYER, TRACK]),
            (c, 244, [TITLE, 18])]


def run_sheet(link, attrib):
    for module, mid, values in sheet_entry(attrib):
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, sheet_commands(attrib))
    for module, mid, values in sheet_changes():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_SHEET:
        run_sheet(link, arg1)
