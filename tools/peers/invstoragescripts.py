"""The test server's script of the inventory's extra windows (gcpeer.py
script 78): the storage window, the salvage, upgrade and auxiliary windows.
The server sends storage bags, a material bag with a stored material, the
carried and stored gold, the auxiliary bag's items, a salvage offer and an
upgrade offer; the client's requests from those windows are decoded field
by field from the wire.

    78 the map entry of storage_entry (the controlled player, the player's
      inventory with one carried bag, two storage bags, the material bag and
      the auxiliary bag, the items in them and the gold), then the offers of
      offers_entry, then text 14 {MAP_ID, LAST_PART, "MAP", ""}. It reads the
      client's messages and checks each against storage_commands in order,
      answering text 14 {id, LAST_PART, "OK" or "WRONG <what came> WANT
      <what was due>", ""}. Then text 14 {DONE_ID, LAST_PART, "DONE", ""},
      and it serves until the client closes.

Standard library only.
"""
import charscripts
import itemproto

SCRIPT_STORAGE = 78
SCRIPTS = (SCRIPT_STORAGE,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45

# Player 3 controls agent 10 (its inventory 10).
PLAYER, AGENT = 3, 10
INVENTORY = AGENT
# Bags: carried bag slot 0 (bag 100, bag item 60, 10 slots); storage bag
# slots 7 and 8 (bags 107 and 108, 20 slots each); the material bag (kind
# 5, bag 105, 41 slots) and the auxiliary bag (kind 3, bag 106, 4 slots).
BAG0, STORAGE7, STORAGE8, MATERIAL_BAG, AUX_BAG = 100, 107, 108, 105, 106
BAG_ITEM0, BAG_ITEM7, BAG_ITEM8 = 60, 67, 68
KIND_BASIC, KIND_AUX, KIND_STORAGE, KIND_MATERIAL = 1, 3, 4, 5
# Gold: carried and stored.
CARRIED, STORED = 5000, 20000
DEPOSIT = 1000
# Items: an ore of element ORE_ELEMENT carried in bag slot 0, a stored
# material of element STORED_ELEMENT in the material bag at its element's
# slot, an item in storage bag 7, two auxiliary items, the salvage target,
# its kit and three components, the upgrade target, component and preview.
ORE, STORED_ORE, KEPT, AUX_A, AUX_B = 70, 71, 72, 73, 74
TARGET, SALVAGE_KIT, PART_A, PART_B, PART_C = 80, 81, 82, 83, 84
UPGRADED, COMPONENT, PREVIEW = 90, 91, 92
# Elements with a storage cell in the rule tables (game/const).
ORE_ELEMENT, STORED_ELEMENT = 2, 3
TYPE_BAG, TYPE_PLAIN, TYPE_ARMOUR, TYPE_COMPONENT, TYPE_KIT = 3, 11, 0, 8, 29
SALVAGE_TOOL = 2


def element(e):
    return (592 << 20) | (e << 8)


def tool(kind):
    return (606 << 20) | (kind << 8)


def item(item_id, type_, quantity=1, code=(), formula_plus_one=0, flags=0):
    basic = itemproto.basic(item_id, 1000 + item_id, type_, flags)
    basic[5] = formula_plus_one
    return [("item", 349, basic),
            ("item", 351, [item_id] + itemproto.detail(0, quantity, "\u1100", list(code)))]


def storage_entry():
    """The map entry: (protocol, id, values) in the order a server sends them."""
    out = [
        ("char", 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        ("item", 323, [INVENTORY, 0]),
    ]
    for args in ((BAG_ITEM0, TYPE_BAG), (BAG_ITEM7, TYPE_BAG), (BAG_ITEM8, TYPE_BAG),
                 (ORE, TYPE_PLAIN, 3, (element(ORE_ELEMENT),)),
                 (STORED_ORE, TYPE_PLAIN, 12, (element(STORED_ELEMENT),)),
                 (KEPT, TYPE_PLAIN), (AUX_A, TYPE_PLAIN), (AUX_B, TYPE_PLAIN),
                 (TARGET, TYPE_ARMOUR, 1, (), 8), (SALVAGE_KIT, TYPE_KIT, 1, (tool(SALVAGE_TOOL),)),
                 (PART_A, TYPE_COMPONENT), (PART_B, TYPE_COMPONENT), (PART_C, TYPE_COMPONENT),
                 (UPGRADED, TYPE_ARMOUR), (COMPONENT, TYPE_COMPONENT), (PREVIEW, TYPE_ARMOUR)):
        out += item(*args)
    out += [
        ("item", 318, [INVENTORY, KIND_BASIC, 0, BAG0, 10, BAG_ITEM0]),
        ("item", 318, [INVENTORY, KIND_STORAGE, 7, STORAGE7, 20, BAG_ITEM7]),
        ("item", 318, [INVENTORY, KIND_STORAGE, 8, STORAGE8, 20, BAG_ITEM8]),
        ("item", 318, [INVENTORY, KIND_MATERIAL, 0, MATERIAL_BAG, 41, 0]),
        ("item", 318, [INVENTORY, KIND_AUX, 0, AUX_BAG, 4, 0]),
    ]
    for slot, item_id in enumerate((ORE, TARGET, SALVAGE_KIT, UPGRADED, COMPONENT)):
        out.append(("item", 317, [INVENTORY, item_id, BAG0, slot]))
    out += [
        ("item", 317, [INVENTORY, KEPT, STORAGE7, 4]),
        ("item", 317, [INVENTORY, STORED_ORE, MATERIAL_BAG, STORED_ELEMENT]),
        ("item", 317, [INVENTORY, AUX_A, AUX_BAG, 0]),
        ("item", 317, [INVENTORY, AUX_B, AUX_BAG, 2]),
        ("item", 319, [INVENTORY, CARRIED]),
        ("item", 320, [INVENTORY, STORED]),
    ]
    return out


def offers_entry():
    """The salvage offer (a word, the salvaged item, its three components)
    and the upgrade offer (a word, the preview item)."""
    return [
        ("item", 354, [0, TARGET, None, itemproto.u32s(PART_A, PART_B, PART_C)]),
        ("item", 360, [0, PREVIEW]),
    ]


def storage_commands():
    """The client messages due, rendered as the server decodes them."""
    return [
        "122 %d %d" % (CARRIED - DEPOSIT, STORED + DEPOSIT),  # the deposit dialog's amount
        "113 %d" % AUX_BAG,                                   # AcceptAll of the auxiliary bag
        "121 1",                                              # the salvage's second component
        "118",                                                # a salvage cancelled
        "120",                                                # the materials, after the question
        "127",                                                # an upgrade closed
        "128",                                                # an upgrade applied
    ]


def run_storage(link):
    for module, mid, values in storage_entry() + offers_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, storage_commands())
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_STORAGE:
        run_storage(link)
