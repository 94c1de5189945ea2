"""The test server's script of the item windows' helpers (gcpeer.py script
60): the moves, equips and unequips a drop turns into, each decoded field by
field from the wire.

    60 the map entry of item_entry (the controlled player, a hero, the
      player's inventory with three carried bags and the equipment, the
      hero's inventory with its equipment, the items in them), then text 14
      {MAP_ID, LAST_PART, "MAP", ""}. It reads the client's messages and
      checks each against item_commands in order, answering text 14 {id,
      LAST_PART, "OK" or "WRONG <what came> WANT <what was due>", ""}.
      After the commands before the removal it takes the item REMOVED_ITEM
      out of the player's inventory (message 332) and says text 14
      {REMOVED_ID, LAST_PART, "REMOVED", ""}; the client's drop of that item
      must send nothing, so the next message must be the last command. Then
      text 14 {DONE_ID, LAST_PART, "DONE", ""}, and it serves until the
      client closes.

Standard library only.
"""
import charscripts
import itemproto

SCRIPT_ITEMS = 60
SCRIPTS = (SCRIPT_ITEMS,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
REMOVED_ID = 0x52454D
DONE_ID = 0x444F4E45

# Player 3 controls agent 10 (its inventory 10); hero 5 is agent 12 with
# inventory 12.
PLAYER, AGENT, HERO, HERO_AGENT = 3, 10, 5, 12
INVENTORY, HERO_INVENTORY = AGENT, HERO_AGENT
# Carried bags: slot 0 (bag 100), slot 1 (bag 101, bag item 60, holding item
# 51), slot 2 (bag 102, bag item 61, empty); the equipment 103 and the hero's
# equipment 104 (equip bags lie in no bag slot, 21).
BAG0, BAG1, BAG2, EQUIP, HERO_EQUIP = 100, 101, 102, 103, 104
NO_BAG_SLOT = 21
STACK, IN_BAG, FULL_BAG, EMPTY_BAG, WORN, HERO_WORN = 50, 51, 60, 61, 52, 53
REMOVED_ITEM = IN_BAG
ITEM_TYPE_BAG = 3


def _item(item, type_, quantity):
    return [("item", 349, itemproto.basic(item, 1000 + item, type_)),
            ("item", 351, [item] + itemproto.detail(0, quantity, "\u1100", []))]


def item_entry():
    """The map entry: (protocol, id, values) in the order a server sends them."""
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (c, 114, [HERO, 20, 1, 2, 10, 11, 12, 0]),
        (c, 113, [HERO, HERO_AGENT, HERO_INVENTORY, 1]),
        (i, 323, [INVENTORY, 0]),
        (i, 323, [HERO_INVENTORY, 1]),
    ]
    for item, type_, quantity in ((STACK, 0, 10), (IN_BAG, 0, 1), (FULL_BAG, ITEM_TYPE_BAG, 1),
                                  (EMPTY_BAG, ITEM_TYPE_BAG, 1), (WORN, 5, 1), (HERO_WORN, 5, 1)):
        out += _item(item, type_, quantity)
    out += [
        (i, 318, [INVENTORY, 1, 0, BAG0, 4, 0]),
        (i, 318, [INVENTORY, 1, 1, BAG1, 3, FULL_BAG]),
        (i, 318, [INVENTORY, 1, 2, BAG2, 2, EMPTY_BAG]),
        (i, 318, [INVENTORY, 2, NO_BAG_SLOT, EQUIP, 9, 0]),
        (i, 318, [HERO_INVENTORY, 2, NO_BAG_SLOT, HERO_EQUIP, 9, 0]),
        (i, 317, [INVENTORY, STACK, BAG0, 0]),
        (i, 317, [INVENTORY, IN_BAG, BAG1, 0]),
        (i, 317, [INVENTORY, WORN, EQUIP, 2]),
        (i, 317, [HERO_INVENTORY, HERO_WORN, HERO_EQUIP, 3]),
    ]
    return out


def item_commands():
    """The client messages due before the removal, then after it; rendered
    as the server decodes them."""
    before = [
        "112 %d %d 3" % (STACK, BAG0),             # the whole stack
        "115 %d 4 %d 1" % (STACK, BAG2),           # four of the ten
        "123 %d 0 1" % EMPTY_BAG,                  # an empty bag to bag slot 3 (none there yet)
        "46 %d" % STACK,                           # equipped on the controlled character
        "47 %d %d" % (HERO_AGENT, STACK),          # equipped on the hero
        "77 2 %d 2" % BAG0,                        # the character's worn item unequipped
        "78 %d 3 %d 1" % (HERO_AGENT, BAG2),       # the hero's worn item unequipped
        "77 4 0 0",                                # unequipped into any bag (bag slot -1)
    ]
    after = ["112 %d %d 2" % (STACK, BAG0)]
    return before, after


def run_items(link):
    for module, mid, values in item_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    before, after = item_commands()
    charscripts.check_commands(link, before)
    link.send_clear(charscripts.encode("item", 332, [INVENTORY, REMOVED_ITEM]))
    link.send(14, [REMOVED_ID, LAST_PART, "REMOVED", ""])
    charscripts.check_commands(link, after)
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_ITEMS:
        run_items(link)
