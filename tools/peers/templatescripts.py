"""The test server's script of the build templates' rules (gcpeer.py script
66): what applying a skill and an equipment build sends, decoded field by
field from the wire.

    66 the map entry of templates_entry (the controlled player with its
      professions, attributes and skill bar, a hero, both inventories with
      their equipment, an ordinary item worn in the player's slot 2 and the
      hero's slot 2), then text 14 {MAP_ID, LAST_PART, "MAP", ""}. It reads
      the client's messages and checks each against templates_commands in
      order, answering text 14 {id, LAST_PART, "OK" or "WRONG <what came>
      WANT <what was due>", ""}; a PvP item over the ordinary items would
      come out of order. Then text 14 {DONE_ID, LAST_PART, "DONE", ""}, and
      it serves until the client closes.
    74 the map entry of templates_entry and text 14 {MAP_ID, ...}; it waits
      for the client's request of the hero's equipment list (131), answers
      it with the equipment list of HERO_SPEC (347) and text 14 {SPEC_ID, LAST_PART,
      "SPEC", ""}, then checks the build the client made of the list and
      applied to the hero (132 for each piece but those of slots 7 and 8
      and the one over the ordinary item of slot 2), and ends with DONE.
    84 as 74, but the first answers to the request are not its list: a
      list of an inventory nobody asked for (61) and one of the hero's with
      an unlock count of 4; then text 14 {BAD_ID, LAST_PART, "BAD", ""}. A
      second request (131) from the client gets the equipment list of HERO_SPEC and
      SPEC; the build applied is checked as in 74, then DONE.

Standard library only.
"""
import struct

import charscripts
import itemproto

SCRIPT_TEMPLATES = 66
SCRIPT_TEMPLATES_SPEC = 74
SCRIPT_TEMPLATES_SPEC_REFUSED = 84
SCRIPTS = (SCRIPT_TEMPLATES, SCRIPT_TEMPLATES_SPEC, SCRIPT_TEMPLATES_SPEC_REFUSED)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45
SPEC_ID = 0x53504543
BAD_ID = 0x424144

# Player 3 controls agent 10 (inventory 10), a warrior (1) with profession 7
# unlocked; hero 5 is agent 12 (inventory 12), a warrior too.
PLAYER, AGENT, HERO, HERO_AGENT = 3, 10, 5, 12
INVENTORY, HERO_INVENTORY = AGENT, HERO_AGENT
EQUIP, HERO_EQUIP = 103, 104
NO_BAG_SLOT = 21
WORN, HERO_WORN = 52, 53
# The skill build: secondary 7 used by its attribute 29; the skills of its bar.
SKILL_ATTRIBS = [(17, 10), (29, 8)]
SKILLS = [0, 0, 0, 0, 0, 0, 0, 0]
# The equipment build: (slot, PvP item, upgrades, colour).
EQUIP_ITEMS = [(2, 5, [1, 2], 4), (3, 0, [7], 3), (4, 6, [], 0), (5, 0, [8], 2)]
# The hero's equipment spec: (slot, PvP item, upgrades, colour), in the
# server's order. Slots 7 and 8 are no part of a build; slot 2 holds the
# hero's ordinary item.
HERO_SPEC = [(0, 7, [3], 0), (2, 5, [1, 2], 4), (7, 9, [], 0), (4, 6, [11, 12, 13], 2), (8, 11, [5], 0),
             (1, 0, [], 3)]
# An inventory that asked for no spec.
UNASKED_INVENTORY = 61


def templates_entry():
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (c, 182, [AGENT, 1, 7, 0]),
        (c, 181, [AGENT, (1 << 1) | (1 << 7)]),
        (c, 55, [AGENT, 10, 20]),
        (c, 217, [AGENT, [0] * 8, [0] * 8, 1]),
        (c, 114, [HERO, 20, 1, 2, 10, 11, 12, 0]),
        (c, 113, [HERO, HERO_AGENT, HERO_INVENTORY, 1]),
        (c, 182, [HERO_AGENT, 1, 0, 0]),
        (i, 323, [INVENTORY, 0]),
        (i, 323, [HERO_INVENTORY, 1]),
        (i, 349, itemproto.basic(WORN, 1000 + WORN, 5)),
        (i, 349, itemproto.basic(HERO_WORN, 1000 + HERO_WORN, 5)),
        (i, 318, [INVENTORY, 2, NO_BAG_SLOT, EQUIP, 9, 0]),
        (i, 318, [HERO_INVENTORY, 2, NO_BAG_SLOT, HERO_EQUIP, 9, 0]),
        (i, 317, [INVENTORY, WORN, EQUIP, 2]),
        (i, 317, [HERO_INVENTORY, HERO_WORN, HERO_EQUIP, 2]),
    ]
    return out


def create(inventory, slot, pvp, upgrades, colour):
    """A PvP item creation (132) as the server reads it: the upgrades as the
    block of 16-bit ids."""
    block = struct.pack("<%dH" % len(upgrades), *upgrades)
    return "132 %d %d None %r %d %d 255" % (inventory, pvp, block, colour, slot)


def templates_commands():
    """The client messages due, rendered as the server reads them: the skill
    build applied to the controlled character, the equipment build to it
    (slots 2 and 5 send nothing: an ordinary item, and index 0 on the
    controlled character), then to the hero (every slot but the ordinary
    item's, index 0 included)."""
    ids = [a for a, _ in SKILL_ATTRIBS] + [0] * (16 - len(SKILL_ATTRIBS))
    ranks = [r for _, r in SKILL_ATTRIBS] + [0] * (16 - len(SKILL_ATTRIBS))
    due = [
        "63 %d 7" % AGENT,
        "14 %d [%s] [%s]" % (AGENT, ",".join(map(str, ids[:len(SKILL_ATTRIBS)])),
                             ",".join(map(str, ranks[:len(SKILL_ATTRIBS)]))),
        "91 %d [%s]" % (AGENT, ",".join(map(str, SKILLS))),
    ]

    for slot, pvp, upgrades, colour in EQUIP_ITEMS:
        if slot != 2 and pvp:
            due.append(create(INVENTORY, slot, pvp, upgrades, colour))
    for slot, pvp, upgrades, colour in EQUIP_ITEMS:
        if slot != 2:
            due.append(create(HERO_INVENTORY, slot, pvp, upgrades, colour))
    return due


def spec_values(inventory, items, unlock_count=None):
    """The values of a spec message (347): the inventory and one entry
    {slot, PvP item, unlock count, three unlocks, colour} per piece."""
    rows = []
    for slot, pvp, upgrades, colour in items:
        count = len(upgrades) if unlock_count is None else unlock_count
        rows.append([slot, pvp, count] + (list(upgrades) + [0, 0, 0])[:3] + [colour])
    return [inventory, rows]


def spec_commands():
    """The hero's build made of HERO_SPEC, applied: a creation for each
    piece in the list's order but slots 7 and 8 and the ordinary item's
    slot 2."""
    return [create(HERO_INVENTORY, slot, pvp, upgrades, colour)
            for slot, pvp, upgrades, colour in HERO_SPEC if slot not in (2, 7, 8)]


def run_spec(link, refused_first):
    for module, mid, values in templates_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, ["131 %d" % HERO_INVENTORY])
    if refused_first:
        link.send_clear(charscripts.encode("item", 347, spec_values(UNASKED_INVENTORY, HERO_SPEC)))
        link.send_clear(charscripts.encode("item", 347, spec_values(HERO_INVENTORY, HERO_SPEC, unlock_count=4)))
        link.send(14, [BAD_ID, LAST_PART, "BAD", ""])
        charscripts.check_commands(link, ["131 %d" % HERO_INVENTORY])
    link.send_clear(charscripts.encode("item", 347, spec_values(HERO_INVENTORY, HERO_SPEC)))
    link.send(14, [SPEC_ID, LAST_PART, "SPEC", ""])
    charscripts.check_commands(link, spec_commands())
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_templates(link):
    for module, mid, values in templates_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, templates_commands())
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_TEMPLATES:
        run_templates(link)
    elif script in (SCRIPT_TEMPLATES_SPEC, SCRIPT_TEMPLATES_SPEC_REFUSED):
        run_spec(link, script == SCRIPT_TEMPLATES_SPEC_REFUSED)
