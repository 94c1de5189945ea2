"""The test server's script of the vendor window (gcpeer.py script 64): a
merchant that offers its goods, checks each purchase field by field from the
wire and answers with success or failure, then sends hostile offers.

    64 the map entry of vendor_entry (player 3 with agent 10 and its
      inventory with one carried bag, 1,000 gold and the merchant's goods
      known to the item client), then the merchant's buy offer (message 195
      naming NPC 30, its item list through 131, offer 201 of kind 1 at
      factor 1.0) and text 14 {MAP_ID, LAST_PART, "MAP", ""}. It reads the
      client's messages and checks each against the purchases in order,
      answering text 14 {id, LAST_PART, "OK" or "WRONG <what came> WANT
      <what was due>", ""}; the first purchase succeeds (message 203 {1},
      then text 14 {SOLD_ID, ...}), the second fails with error 10 (message
      197 {1, 10}, then text 14 {FAILED_ID, ...}); a third purchase of one
      is checked without an answer. Then the hostile offers of
      hostile_offers, text 14 {DONE_ID, LAST_PART, "DONE", ""}, and it
      serves until the client closes.

    65 a crafter's offer of one item (craft_entry): the client's craft of
      two is checked field by field (craft_message: the smallest stacks
      first), answered with success (message 203 {3}), then text 14
      {DONE_ID, LAST_PART, "DONE", ""}.

    90 a collector's offer (collect_entry): a trophy of definition 77 whose
      quantity 5 is the number needed, the player's stacks of it of 3 (item
      40), 1 (item 10) and 4 (item 20) and one of another kind, and two
      rewards. The client's collect is checked field by field
      (collect_message: the smallest stacks first, the last one partly,
      with the quantities), answered with success (message 203 {2}), then
      text 14 {DONE_ID, LAST_PART, "DONE", ""}.

    95 a guild service offer (message 199 {5, offered 0x6, owned 0x4}) to a
      player with 100,000 gold: the client's purchase of service 1 is
      checked (message 50 {1, the low byte of 10,000, no items}), answered
      with success (message 203 {5}), then text 14 {DONE_ID, ...}.

Standard library only.
"""
import struct

import charscripts
import itemproto

SCRIPT_VENDOR = 64
SCRIPT_CRAFT = 65
SCRIPT_COLLECT = 90
SCRIPT_GUILD_SERVICE = 95
SCRIPTS = (SCRIPT_VENDOR, SCRIPT_CRAFT, SCRIPT_COLLECT, SCRIPT_GUILD_SERVICE)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
SOLD_ID = 0x534F4C44
FAILED_ID = 0x4641494C
DONE_ID = 0x444F4E45

PLAYER, AGENT, NPC = 3, 10, 30
INVENTORY, BAG = AGENT, 100
GOLD = 1000
# The merchant's goods: a sword of value 50 (100 gold at factor 1.0), a
# stack of arrows and an item whose value no price can hold.
SWORD, ARROWS, PRICELESS = 501, 502, 503
STACKABLE = 0x80000
SERVICE_BUY = 1
# The character client keeps at most this many numbers of a list.
LIST_MAX = 1024


def f32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def _item(item, value, flags=0, quantity=1):
    return [("item", 349, itemproto.basic(item, 1000 + item, 0, flags, value)),
            ("item", 351, [item] + itemproto.detail(0, quantity, "\u1100", []))]


def _offer(kind, items, factor=1.0):
    """An NPC's offer of goods: the list in pieces of 16, then the offer."""
    out = []
    for k in range(0, len(items), 16):
        out.append(("char", 131, [list(items[k:k + 16])]))
    out.append(("char", 201, [kind, f32(factor)]))
    return out


def vendor_entry():
    """The map entry and the merchant's offer: (protocol, id, values)."""
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (i, 323, [INVENTORY, 0]),
        (i, 318, [INVENTORY, 1, 0, BAG, 8, 0]),
        (i, 319, [INVENTORY, GOLD]),
    ]
    out += _item(SWORD, 50)
    out += _item(ARROWS, 5, STACKABLE)
    out += _item(PRICELESS, 0xFFFFFFFF)
    out.append((c, 195, [NPC]))
    out += _offer(SERVICE_BUY, [SWORD, ARROWS, PRICELESS])
    return out


def purchase(item, quantity, unit):
    """Message 75 of a purchase as the server reads it: the kind, the gold
    given, no items given, no gold received, one item received with its
    quantity."""
    return "75 %d %d [] [] 0 [%d] [%d]" % (SERVICE_BUY, unit * quantity, item, quantity)


def hostile_offers():
    """Offers a client must survive: kinds without a page, a list at the
    client's limit of unknown and repeated ids, factors that are not prices,
    and results of services and errors that do not exist."""
    c = "char"
    out = [(c, 195, [NPC + 1])]
    out += _offer(7, [SWORD])
    out += _offer(99, [SWORD])
    out += _offer(255, [])
    ids = [0xFFFFFFFF - k if k % 3 == 0 else 7000 + k % 50 for k in range(LIST_MAX - 2)]
    out += _offer(SERVICE_BUY, ids + [PRICELESS, 0])
    out += _offer(SERVICE_BUY, [SWORD, PRICELESS], float("nan"))
    out += _offer(SERVICE_BUY, [SWORD, PRICELESS], -3.0)
    out += _offer(SERVICE_BUY, [SWORD, PRICELESS], 3.0e38)
    out += [(c, 197, [255, 0xFFFFFFFF]), (c, 197, [SERVICE_BUY, 0xFFFFFFFF]), (c, 203, [255]),
            (c, 203, [SERVICE_BUY])]
    return out


def run_vendor(link):
    for module, mid, values in vendor_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, [purchase(SWORD, 3, 100)])
    link.send_clear(charscripts.encode("char", 203, [SERVICE_BUY]))
    link.send(14, [SOLD_ID, LAST_PART, "SOLD", ""])
    charscripts.check_commands(link, [purchase(SWORD, 2, 100)])
    link.send_clear(charscripts.encode("char", 197, [SERVICE_BUY, 10]))
    link.send(14, [FAILED_ID, LAST_PART, "FAILED", ""])
    # The hostile offers replace the window: they wait until the client has
    # read the failure and bought once more.
    charscripts.check_commands(link, [purchase(SWORD, 1, 100)])
    for module, mid, values in hostile_offers():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


# The crafter (script 65): an item of formula 1 at scale 1 (the client's
# test gives formula 1 as 100 gold and 5 units of element 9), and the
# player's three stacks of element 9 of 5, 2 and 5 in bag 0.
CRAFTED, FORMULA, ELEMENT = 701, 1, 9
MATERIALS = ((711, 5), (712, 2), (713, 5))
ITEM_TYPE_MATERIAL = 11
SERVICE_CRAFT = 3
MOD_ELEMENT = 592


def craft_entry():
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (i, 323, [INVENTORY, 0]),
        (i, 318, [INVENTORY, 1, 0, BAG, 8, 0]),
        (i, 319, [INVENTORY, GOLD]),
        (i, 349, [CRAFTED, 1000 + CRAFTED, 0, 0, 0, FORMULA + 1, 1, 0, 10]),
        (i, 351, [CRAFTED] + itemproto.detail(0, 1, "\u1100", [])),
    ]
    for slot, (item, quantity) in enumerate(MATERIALS):
        out.append((i, 349, [item, 1000 + item, ITEM_TYPE_MATERIAL, 0, 0, 0, 0, 0, 1]))
        out.append((i, 351, [item] + itemproto.detail(0, quantity, "\u1100", [(MOD_ELEMENT << 20) | (ELEMENT << 8)])))
        out.append((i, 317, [INVENTORY, item, BAG, slot]))
    out.append((c, 195, [NPC]))
    out += _offer(SERVICE_CRAFT, [CRAFTED])
    return out


def craft_message(quantity):
    """Message 75 of crafting quantity: 100 gold each, the stacks smallest
    first until 5 units each are met, the item received."""
    need, given, total = 5 * quantity, [], 0
    for item, held in sorted(MATERIALS, key=lambda m: m[1]):
        if total >= need:
            break
        given.append(item)
        total += held
    return "75 %d %d [%s] [%s] 0 [%d] [%d]" % (SERVICE_CRAFT, 100 * quantity, ",".join(map(str, given)),
                                                ",".join("1" for _ in given), CRAFTED, quantity)


def run_craft(link):
    for module, mid, values in craft_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, [craft_message(2)])
    link.send_clear(charscripts.encode("char", 203, [SERVICE_CRAFT]))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


# The collector (script 90): trophies are items of one definition (the
# detail's value); the trophy item's quantity is the number needed.
TROPHY, TROPHY_DEF, NEEDED = 520, 77, 5
TROPHY_STACKS = ((40, 3), (10, 1), (20, 4))
OTHER_KIND = 30
REWARDS = (531, 532)
SERVICE_COLLECT = 2


def _defined(item, definition, quantity):
    return [("item", 349, itemproto.basic(item, 1000 + item, 1, 0, 5)),
            ("item", 351, [item] + itemproto.detail(definition, quantity, "\u1100", []))]


def collect_entry():
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (i, 323, [INVENTORY, 0]),
        (i, 318, [INVENTORY, 1, 0, BAG, 8, 0]),
        (i, 319, [INVENTORY, GOLD]),
    ]
    out += _defined(TROPHY, TROPHY_DEF, NEEDED)
    for slot, (item, quantity) in enumerate(TROPHY_STACKS + ((OTHER_KIND, 9),)):
        out += _defined(item, TROPHY_DEF if item != OTHER_KIND else TROPHY_DEF + 1, quantity)
        out.append((i, 317, [INVENTORY, item, BAG, slot]))
    for reward in REWARDS:
        out += _item(reward, 10)
    out.append((c, 195, [NPC]))
    # The trophy first, then the rewards; the button message carries the
    # collector's text (none here).
    out.append((c, 131, [[TROPHY] + list(REWARDS)]))
    out.append((c, 196, [SERVICE_COLLECT, ""]))
    return out


def collect_message(reward):
    """Message 75 of a collect as the server reads it: no gold, the trophy
    stacks smallest first until NEEDED are met (the last one partly) with
    the quantities taken, the reward received (one: the character client
    writes 1 for each item of a side without quantities)."""
    given, quantities, left = [], [], NEEDED
    for item, held in sorted(TROPHY_STACKS, key=lambda s: s[1]):
        if not left:
            break
        take = min(held, left)
        given.append(item)
        quantities.append(take)
        left -= take
    return "75 %d 0 [%s] [%s] 0 [%d] [1]" % (SERVICE_COLLECT, ",".join(map(str, given)),
                                             ",".join(map(str, quantities)), reward)


def run_collect(link):
    for module, mid, values in collect_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, [collect_message(REWARDS[1])])
    link.send_clear(charscripts.encode("char", 203, [SERVICE_COLLECT]))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


# The guild service page (script 95): services 1 and 2 offered, 2 owned.
SERVICE_GUILD = 5
GUILD_GOLD = 100000
GUILD_SERVICE_1_COST = 10000


def guild_entry():
    c, i = "char", "item"
    return [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (i, 323, [INVENTORY, 0]),
        (i, 318, [INVENTORY, 1, 0, BAG, 8, 0]),
        (i, 319, [INVENTORY, GUILD_GOLD]),
        (c, 195, [NPC]),
        (c, 199, [SERVICE_GUILD, 0x6, 0x4]),
    ]


def run_guild_service(link):
    for module, mid, values in guild_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    # Message 50 carries the cost in one byte.
    charscripts.check_commands(link, ["50 1 %d []" % (GUILD_SERVICE_1_COST & 0xFF)])
    link.send_clear(charscripts.encode("char", 203, [SERVICE_GUILD]))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_VENDOR:
        run_vendor(link)
    elif script == SCRIPT_CRAFT:
        run_craft(link)
    elif script == SCRIPT_COLLECT:
        run_collect(link)
    elif script == SCRIPT_GUILD_SERVICE:
        run_guild_service(link)
