"""The test server's script of the Inventory window (gcpeer.py script 68):
the requests that drags and double clicks in the bag view, the bag bar,
the trash and the cape's visibility menu send, each decoded field by field
from the wire.

    68 the map entry of inventory_entry (the controlled player, a hero, the
      player's inventory with four carried bags and the equipment, the items
      in them), then a hostile placement (an item at a slot past its bag's
      end, which the client drops), then text 14 {MAP_ID, LAST_PART, "MAP",
      ""}. It reads the client's messages and checks each against
      inventory_commands in order, answering text 14 {id, LAST_PART, "OK" or
      "WRONG <what came> WANT <what was due>", ""}. Then text 14 {DONE_ID,
      LAST_PART, "DONE", ""}, and it serves until the client closes.

Standard library only.
"""
import struct

import charscripts
import itemproto

SCRIPT_INVENTORY = 68
SCRIPTS = (SCRIPT_INVENTORY,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45

# Player 3 controls agent 10 (its inventory 10); hero 5 is agent 12.
PLAYER, AGENT, HERO, HERO_AGENT = 3, 10, 5, 12
INVENTORY = AGENT
# Carried bags: slot 0 (bag 100, bag item 60, 10 slots), slot 1 (bag 101,
# bag item 61, holding HELD), slot 3 (bag 103, bag item 63, empty); slot 2
# holds no bag. The equipment is bag 110.
BAG0, BAG1, BAG3, EQUIP = 100, 101, 103, 110
BAG_ITEM0, BAG_ITEM1, BAG_ITEM3 = 60, 61, 63
NO_BAG_SLOT = 21
USABLE = 0x1000000
# Items of bag slot 0 by slot: a plain item, a dye, an identification kit
# (tool kind 1), a salvage kit (tool kind 2), a salvage target with a
# formula, an empty loose bag, a kit the server gave no tool kind, an item
# for the trash.
PLAIN, DYE, KIT, SALVAGE_KIT, TARGET, LOOSE_BAG, NO_TOOL_KIT, TRASHED = 50, 51, 52, 53, 54, 55, 56, 57
HELD = 58
TYPE_BAG, TYPE_DYE, TYPE_KIT, TYPE_PLAIN, TYPE_ARMOUR = 3, 10, 29, 11, 0


def tool(kind):
    return (606 << 20) | (kind << 8)


def _item(item, type_, flags=0, code=(), formula_plus_one=0):
    basic = itemproto.basic(item, 1000 + item, type_, flags)
    basic[5] = formula_plus_one
    return [("item", 349, basic),
            ("item", 351, [item] + itemproto.detail(0, 1, "\u1100", list(code)))]


def inventory_entry():
    """The map entry: (protocol, id, values) in the order a server sends them."""
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (c, 114, [HERO, 20, 1, 2, 10, 11, 12, 0]),
        (c, 113, [HERO, HERO_AGENT, HERO_AGENT, 1]),
        (i, 323, [INVENTORY, 0]),
    ]
    for item, type_, flags, code, formula in (
            (BAG_ITEM0, TYPE_BAG, 0, (), 0), (BAG_ITEM1, TYPE_BAG, 0, (), 0), (BAG_ITEM3, TYPE_BAG, 0, (), 0),
            (PLAIN, TYPE_PLAIN, 0, (), 0), (DYE, TYPE_DYE, USABLE, (), 0), (KIT, TYPE_KIT, USABLE, (tool(1),), 0),
            (SALVAGE_KIT, TYPE_KIT, USABLE, (tool(2),), 0), (TARGET, TYPE_ARMOUR, 0, (), 8),
            (LOOSE_BAG, TYPE_BAG, 0, (), 0), (NO_TOOL_KIT, TYPE_KIT, USABLE, (), 0),
            (TRASHED, TYPE_PLAIN, 0, (), 0), (HELD, TYPE_PLAIN, 0, (), 0)):
        out += _item(item, type_, flags, code, formula)
    out += [
        (i, 318, [INVENTORY, 1, 0, BAG0, 10, BAG_ITEM0]),
        (i, 318, [INVENTORY, 1, 1, BAG1, 4, BAG_ITEM1]),
        (i, 318, [INVENTORY, 1, 3, BAG3, 4, BAG_ITEM3]),
        (i, 318, [INVENTORY, 2, NO_BAG_SLOT, EQUIP, 9, 0]),
    ]
    for slot, item in enumerate((PLAIN, DYE, KIT, SALVAGE_KIT, TARGET, LOOSE_BAG, NO_TOOL_KIT, TRASHED)):
        out.append((i, 317, [INVENTORY, item, BAG0, slot]))
    out.append((i, 317, [INVENTORY, HELD, BAG1, 0]))
    return out


def hostile_entry():
    """A placement past the end of bag 3's four slots: the client drops it."""
    return [("item", 317, [INVENTORY, HELD, BAG3, 9])]


def inventory_commands():
    """The client messages due, rendered as the server decodes them."""
    return [
        "114 1 0",                             # the bag that holds an item swaps with bag slot 0
        "105 %d 3" % LOOSE_BAG,                # the loose bag placed in empty bag slot 2
        "123 %d %d 0" % (BAG_ITEM3, BAG1),     # the empty placed bag moved into bag 1
        "104 %d [%d]" % (PLAIN, DYE),         # dyed with one dye: the item has no equip slot
        "106 %d %d" % (KIT, PLAIN),            # the kit used on the item
        "117 %d %d %d" % (INVENTORY, SALVAGE_KIT, TARGET),  # the target's inventory first
        "103 %d" % TRASHED,                    # destroyed after the question
        "85 1 3",                              # the cape's bit 0x1 of the mask 0x3
    ]


def render(mid, values):
    """A client message as the due list writes it: the dye message's items
    as the list of its 32-bit dye ids, every other as the character
    scripts render it."""
    if mid == 104:
        data = values[2]
        dyes = struct.unpack("<%dI" % (len(data) // 4), data)
        return "104 %d [%s]" % (values[0], ",".join(str(d) for d in dyes))
    return charscripts.render(mid, values)


def run_inventory(link):
    for module, mid, values in inventory_entry() + hostile_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, inventory_commands(), render)
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_INVENTORY:
        run_inventory(link)
