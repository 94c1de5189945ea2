"""The test server's scripts of the vendor window's guild pages (gcpeer.py
scripts 91 and 96): a registrar that takes a guild's registration, its cape
and its faction, checking messages 52, 54 and 51 field by field from the
wire (charproto.py's rows), and a registrar whose answers are hostile.

    91 the map entry of guild_entry (player 3 with agent 10, "Aldric Vane",
      20,000 gold, not in a guild) and text 14 {MAP_ID, LAST_PART, "MAP",
      ""}; then three offers, each answered as vendorscripts.py answers
      purchases (text 14 {id, LAST_PART, "OK" or "WRONG <what came> WANT
      <what was due>", ""} for each client message):
      - registration (message 194 {8, REGISTER_FEE}) and text 14 {REGISTER_ID,
        ...}: the first message 52 {REGISTER_FEE, "Iron Wolves", "IW"} is
        refused with error 14 (message 197 {8, 14}, text 14 {REFUSED_ID,
        ...}), the second is taken (message 203 {8});
      - the guild (message 288 with the cape of CAPE, faction 0) and the
        player as its leader (279 {OWN, guid, 5}), the cape offer (194 {9,
        CAPE_FEE}) and text 14 {CAPE_ID, ...}: message 54 {CAPE_FEE, the
        cape with variant 10} is taken (203 {9});
      - the faction points (message 232 with stat 1 at 5,000), the faction
        offer (message 200 {6, 0}) and text 14 {FACTION_ID, ...}: message 51
        {0, 0, 5000} is taken (203 {6});
      then text 14 {DONE_ID, LAST_PART, "DONE", ""}, and it serves until the
      client closes.

    96 the same entry and guild with a cape out of the pickers' ranges
      (variant 40, emblem 173), then hostile_offers (an offer of faction 7,
      a registration with a fee no purse holds, a cape offer, results of
      kinds and errors that do not exist) and text 14 {DONE_ID, LAST_PART,
      "DONE", ""}; the client's message 54 of the cape page, brought into
      range, is checked as CAPE_CLAMPED and answered with error 0xFFFFFFFF
      (197 {9, 0xFFFFFFFF}), then text 14 {END_ID, LAST_PART, "END", ""}.

Standard library only.
"""
import charscripts
import guildproto

SCRIPT_GUILD = 91
SCRIPT_HOSTILE = 96
SCRIPTS = (SCRIPT_GUILD, SCRIPT_HOSTILE)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
REGISTER_ID = 0x524547
REFUSED_ID = 0x524546
CAPE_ID = 0x434150
FACTION_ID = 0x464143
DONE_ID = 0x444F4E45
END_ID = 0x454E44

PLAYER, AGENT, NPC = 3, 10, 30
INVENTORY, BAG = AGENT, 100
GOLD = 20000
OWN = 12
REGISTER_FEE, CAPE_FEE = 1000, 500
KIND_FACTION, KIND_REGISTER, KIND_CAPE = 6, 8, 9
ERROR_NAME = 14
# Packed colours, pattern, variant, emblem, flags.
CAPE = [0x12, 0x34, 0x56, 2, 9, 40, 1]
# The guild client keeps this cape (its pattern and emblem are in the
# composite's ranges) but the pickers have no variant 40 and no emblem 173.
HOSTILE_CAPE = [0x12, 0x34, 0x56, 8, 40, 173, 1]
CAPE_CLAMPED = [0x12, 0x34, 0x56, 8, 0, 0, 1]


def _guid(first):
    return bytes((first + j) & 0xFF for j in range(16))


def guild_entry():
    """The map entry: (protocol, id, values)."""
    c, i = "char", "item"
    return [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (i, 323, [INVENTORY, 0]),
        (i, 318, [INVENTORY, 1, 0, BAG, 8, 0]),
        (i, 319, [INVENTORY, GOLD]),
    ]


def own_guild(cape):
    """The guild "Iron Wolves" of faction 0 with the cape, and the player as
    its leader: guild messages (id, values)."""
    return [(288, [OWN, _guid(0x30), "Iron Wolves", "IW", 20, 2] + list(cape) + [0, 700, 11, 12, 13, 0]),
            (279, [OWN, _guid(0x30), 5])]


def stats(faction0, faction1):
    return ("char", 232, [0, faction0, 0, faction1] + [0] * 11)


def registration(fee, name, tag):
    return '52 %d "%s" "%s"' % (fee, name, tag)


def cape_message(fee, cape):
    return "54 %d %s" % (fee, " ".join(str(w) for w in cape))


def faction_message(faction, points):
    return "51 0 %d %d" % (faction, points)


def _send_all(link, messages):
    for module, mid, values in messages:
        if module == "guild":
            link.send_clear(guildproto.encode(mid, values))
        else:
            link.send_clear(charscripts.encode(module, mid, values))


def _offer(kind, value):
    return [("char", 195, [NPC]), ("char", 194, [kind, value])]


def run_guild(link):
    _send_all(link, guild_entry())
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])

    _send_all(link, _offer(KIND_REGISTER, REGISTER_FEE))
    link.send(14, [REGISTER_ID, LAST_PART, "REGISTER", ""])
    charscripts.check_commands(link, [registration(REGISTER_FEE, "Iron Wolves", "IW")])
    link.send_clear(charscripts.encode("char", 197, [KIND_REGISTER, ERROR_NAME]))
    link.send(14, [REFUSED_ID, LAST_PART, "REFUSED", ""])
    charscripts.check_commands(link, [registration(REGISTER_FEE, "Iron Wolves", "IW")])
    link.send_clear(charscripts.encode("char", 203, [KIND_REGISTER]))

    _send_all(link, [("guild", mid, values) for mid, values in own_guild(CAPE)])
    _send_all(link, _offer(KIND_CAPE, CAPE_FEE))
    link.send(14, [CAPE_ID, LAST_PART, "CAPE", ""])
    chosen = list(CAPE)
    chosen[4] += 1
    charscripts.check_commands(link, [cape_message(CAPE_FEE, chosen)])
    link.send_clear(charscripts.encode("char", 203, [KIND_CAPE]))

    _send_all(link, [stats(5000, 0)] + [("char", 195, [NPC]), ("char", 200, [KIND_FACTION, 0])])
    link.send(14, [FACTION_ID, LAST_PART, "FACTION", ""])
    charscripts.check_commands(link, [faction_message(0, 5000)])
    link.send_clear(charscripts.encode("char", 203, [KIND_FACTION]))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def hostile_offers():
    """Offers and results a client must survive: a faction that does not
    exist, a fee no purse holds, notices and closes of kinds and errors that
    do not exist, then the cape offer that stays open."""
    c = "char"
    out = [(c, 195, [NPC]), (c, 200, [KIND_FACTION, 7]), (c, 200, [KIND_FACTION, 0xFF])]
    out += _offer(KIND_REGISTER, 0xFFFFFFFF)
    out += [(c, 197, [KIND_REGISTER, 0xFFFFFFFF]), (c, 197, [255, 0xFFFFFFFF]), (c, 203, [255]),
            (c, 197, [KIND_CAPE, 0xFFFFFFFF]), (c, 197, [KIND_FACTION, 0xFFFFFFFF])]
    out += _offer(KIND_CAPE, CAPE_FEE)
    return out


def run_hostile(link):
    _send_all(link, guild_entry())
    _send_all(link, [stats(0xFFFFFFFF, 0xFFFFFFFF)])
    _send_all(link, [("guild", mid, values) for mid, values in own_guild(HOSTILE_CAPE)])
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    _send_all(link, hostile_offers())
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    charscripts.check_commands(link, [cape_message(CAPE_FEE, CAPE_CLAMPED)])
    link.send_clear(charscripts.encode("char", 197, [KIND_CAPE, 0xFFFFFFFF]))
    link.send(14, [END_ID, LAST_PART, "END", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_GUILD:
        run_guild(link)
    elif script == SCRIPT_HOSTILE:
        run_hostile(link)
