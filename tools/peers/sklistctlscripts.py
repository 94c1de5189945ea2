"""The test server's script of the skill list control (gcpeer.py script
73), on the character (charproto.py) and party (partyproto.py) protocols'
rows, stepped as sklistscripts.py steps script 67.

    73 attribute and profession changes step by step: every party message
      of the client is answered with text 14 {id, LAST_PART, its decoded
      fields, ""}; message 173 {k} asks for STEPS[k], whose messages are
      sent before text 14 {STEP_ID, k | LAST_PART, "STEP", ""}. Step 0
      comes on connect. The attribute of the steps is word 2 of the play
      request. Ends at goodbye 8.

Steps:
    0 the map entry: player PLAYER with agent AGENT (professions 1 and 2,
      the attribute at rank 0), hero HERO active as HERO_AGENT (professions
      3 and 4), and the own party 7 of the player;
    1 the player's attribute raised to 5;
    2 the player's professions become 2 and 1;
    3 the hero's professions become 1 and 3.

Standard library only.
"""
import sklistscripts

SCRIPT_SKILL_LIST_CONTROL = 73
SCRIPTS = (SCRIPT_SKILL_LIST_CONTROL,)

PLAYER, AGENT, HERO, HERO_AGENT = 3, 10, 5, 12
PARTY = 7
_char = sklistscripts._char
_party = sklistscripts._party


def _professions(agent, primary, secondary):
    return _char(182, [agent, primary, secondary, 0])


def steps(attrib):
    """The messages of each step, encoded."""
    entry = [
        _char(88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        _professions(AGENT, 1, 2),
        _char(55, [AGENT, 30, 100]),
        sklistscripts._rank(AGENT, attrib, 0),
        _char(114, [HERO, 20, 3, 4, 10, 11, 12, 0]),
        _char(113, [HERO, HERO_AGENT, 400, 1]),
        _professions(HERO_AGENT, 3, 4),
        _char(55, [HERO_AGENT, 30, 100]),
        # The own party (the client asks for steps only while it has one).
        _party(465, [PARTY]),
        _party(458, [PARTY, PLAYER, 1]),
        _party(466, [PARTY]),
        _party(433, [PARTY, 1]),
    ]
    return [
        entry,
        [sklistscripts._rank(AGENT, attrib, 5)],
        [_professions(AGENT, 2, 1)],
        [_professions(HERO_AGENT, 1, 3)],
    ]


def run_script(link, script, arg1, arg2):
    del script, arg2
    all_steps = steps(arg1)
    sklistscripts.send_step(link, all_steps, 0)
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        if mid in sklistscripts.partyproto.CLIENT_ROWS:
            link.send(14, [mid, sklistscripts.LAST_PART, sklistscripts.render(mid, values)[:sklistscripts.TEXT_PART],
                           ""])
            if mid == sklistscripts.STEP_REQUEST:
                sklistscripts.send_step(link, all_steps, values[0])
