"""The test server's script of the skill lists' remembered group states
(gcpeer.py script 67), on the character (charproto.py) and party
(partyproto.py) protocols' rows.

    67 attribute ranks step by step: every party message of the client is
      answered with text 14 {id, LAST_PART, its decoded fields, ""}; message
      173 {k} asks for STEPS[k], whose messages are sent before text 14
      {STEP_ID, k | LAST_PART, "STEP", ""}. Step 0 comes on connect. The
      attribute of the steps is word 2 of the play request. Ends at goodbye
      8.

Steps:
    0 the map entry: player PLAYER with agent AGENT (professions 1 and 2,
      the attribute at rank 0), hero HERO active as HERO_AGENT (the same),
      and the own party 7 of the player;
    1 the player's attribute raised to 3; 2 the hero's raised to 2;
    3 the player's lowered to 0; 4 the hero's lowered to 0;
    5 the hero's raised to 4;
    6 heroes HERO_AGENT and UNKNOWN_AGENT (no hero the character client
      knows) of the player added to the own party, and a hero of another
      player.

Standard library only.
"""
import charproto
import msgproto as mp
import partyproto

SCRIPT_SKILL_LIST = 67
SCRIPTS = (SCRIPT_SKILL_LIST,)

STEP_ID = 0xFFFE
LAST_PART = 0x80000000
TEXT_PART = 255
STEP_REQUEST = 173

PLAYER, AGENT, HERO, HERO_AGENT, UNKNOWN_AGENT, OTHER_PLAYER = 3, 10, 5, 12, 99, 4
PARTY = 7


def _char(mid, values):
    return mp.encode(charproto.SERVER_ROWS[mid], charproto.wire_values(mid, values))


def _party(mid, values):
    return partyproto.encode(mid, values)


def _rank(agent, attrib, rank):
    return _char(59, [agent, attrib, rank, rank])


def steps(attrib):
    """The messages of each step, encoded."""
    entry = [
        _char(88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        _char(182, [AGENT, 1, 2, 0]),
        _char(55, [AGENT, 30, 100]),
        _rank(AGENT, attrib, 0),
        _char(114, [HERO, 20, 1, 2, 10, 11, 12, 0]),
        _char(113, [HERO, HERO_AGENT, 400, 1]),
        _char(182, [HERO_AGENT, 1, 2, 0]),
        _char(55, [HERO_AGENT, 30, 100]),
        _rank(HERO_AGENT, attrib, 0),
        # The own party (the client asks for steps only while it has one).
        _party(465, [PARTY]),
        _party(458, [PARTY, PLAYER, 1]),
        _party(466, [PARTY]),
        _party(433, [PARTY, 1]),
    ]
    party = [
        _party(449, [PARTY, PLAYER, HERO_AGENT, 4, 9]),
        _party(449, [PARTY, PLAYER, UNKNOWN_AGENT, 4, 9]),
        _party(449, [PARTY, OTHER_PLAYER, HERO_AGENT + 1, 4, 9]),
    ]
    return [
        entry,
        [_rank(AGENT, attrib, 3)],
        [_rank(HERO_AGENT, attrib, 2)],
        [_rank(AGENT, attrib, 0)],
        [_rank(HERO_AGENT, attrib, 0)],
        [_rank(HERO_AGENT, attrib, 4)],
        party,
    ]


def render(mid, values):
    parts = [str(mid)]
    for (kind, _), v in zip(partyproto.CLIENT[mid][1], values):
        parts.append(v.hex() if kind == "block" else '"%s"' % v if kind == "text" else str(v))
    return " ".join(parts)


def send_step(link, all_steps, k):
    out = b"".join(all_steps[k]) if k < len(all_steps) else b""
    if out:
        link.send_clear(out)
    link.send(14, [STEP_ID, k | LAST_PART, "STEP", ""])


def run_script(link, script, arg1, arg2):
    del script, arg2
    all_steps = steps(arg1)
    send_step(link, all_steps, 0)
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        if mid in partyproto.CLIENT_ROWS:
            link.send(14, [mid, LAST_PART, render(mid, values)[:TEXT_PART], ""])
            if mid == STEP_REQUEST:
                send_step(link, all_steps, values[0])
