"""The test server's script of the weapon bar, the deck builder and the skill
capture and place dialogs (gcpeer.py script 106): each request decoded
field by field from the wire and answered with the character and item
protocols' updates.

    106 the map entry (player 3 controls agent 10, a warrior 1 with
      secondary profession 2 and professions 1, 2 and 4 unlocked; inventory
      10 with weapon set 0 holding SWORD and SHIELD, set 2 holding BOW, set 0
      active; the bar empty), then text 14 {MAP_ID, LAST_PART, "MAP", ""}.
      It checks the client's messages against each step's commands in order,
      answering text 14 {id, LAST_PART, "OK" or "WRONG <what came> WANT
      <what was due>", ""}, and after each step sends the step's updates and
      text 14 {step id, LAST_PART, name, ""}:
        PROF      63 {agent, 4}       -> 182 {agent, 1, 4, 0}
        SET       48 {2}, 35 {agent, BOW, 0} -> item 327 {inventory, 2}
        CAPTURED  89 {CAPTURED_SKILL} -> 219 {CAPTURED_SKILL, 1}
        DONE      58 {PLACE_SLOT}     -> 216 {agent, PLACE_SLOT,
                                             CAPTURED_SKILL, 0}
      then serves until the client closes. The captured skill and slot come
      as the play request's arguments b and c.

Standard library only.
"""
import charscripts
import itemproto

SCRIPT_SKILL_DIALOGS = 106
SCRIPTS = (SCRIPT_SKILL_DIALOGS,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
PROF_ID = 0x50524F46
SET_ID = 0x534554
CAPTURED_ID = 0x43415054
DONE_ID = 0x444F4E45

PLAYER, AGENT = 3, 10
INVENTORY = AGENT
SWORD, SHIELD, BOW = 50, 51, 52
TYPE_WEAPON, TYPE_OFFHAND = 2, 12
PRIMARY, SECONDARY, NEW_SECONDARY = 1, 2, 4
UNLOCKED_PROFESSIONS = (1 << 1) | (1 << 2) | (1 << 4)


def _item(item, type_):
    return [("item", 349, itemproto.basic(item, 1000 + item, type_)),
            ("item", 351, [item] + itemproto.detail(0, 1, "\u1100", []))]


def entry():
    """The map entry: (protocol, id, values) in the order a server sends them."""
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, SECONDARY, 0, 0, "Aldric Vane"]),
        (c, 182, [AGENT, PRIMARY, SECONDARY, 0]),
        (c, 181, [AGENT, UNLOCKED_PROFESSIONS]),
        (c, 217, [AGENT, [0] * 8, [0] * 8, 1]),
        (i, 323, [INVENTORY, 0]),
    ]
    for item, type_ in ((SWORD, TYPE_WEAPON), (SHIELD, TYPE_OFFHAND), (BOW, TYPE_WEAPON)):
        out += _item(item, type_)
    out += [
        (i, 326, [INVENTORY, 0, SWORD, SHIELD]),
        (i, 326, [INVENTORY, 2, BOW, 0]),
        (i, 327, [INVENTORY, 0]),
    ]
    return out


def steps(skill, slot):
    """(step id, name, due commands rendered, updates) in order."""
    c, i = "char", "item"
    return [
        (PROF_ID, "PROF", ["63 %d %d" % (AGENT, NEW_SECONDARY)],
         [(c, 182, [AGENT, PRIMARY, NEW_SECONDARY, 0])]),
        (SET_ID, "SET", ["48 2", "35 %d %d 0" % (AGENT, BOW)],
         [(i, 327, [INVENTORY, 2])]),
        (CAPTURED_ID, "CAPTURED", ["89 %d" % skill],
         [(c, 219, [skill, 1])]),
        (DONE_ID, "DONE", ["58 %d" % slot],
         [(c, 216, [AGENT, slot, skill, 0])]),
    ]


def run_skill_dialogs(link, skill, slot):
    for module, mid, values in entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    for step_id, name, due, updates in steps(skill, slot):
        charscripts.check_commands(link, due)
        for module, mid, values in updates:
            link.send_clear(charscripts.encode(module, mid, values))
        link.send(14, [step_id, LAST_PART, name, ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_SKILL_DIALOGS:
        run_skill_dialogs(link, arg1, arg2)
