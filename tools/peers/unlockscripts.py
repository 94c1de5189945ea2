"""The test server's scripts of the account name and unlock pages (gcpeer.py
scripts 92 and 97). Word 4 of the play hello (the script's first argument)
names the page by its service: 0 the account name page, 14 the hero unlock
page, 15 the item unlock page, 16 the skill unlock page; word 5 is the id
the page deals in (the hero of the hero page, the skill of the skill page,
unused for the others), since which ids the client's tables know is the
client's to say. Every client message is read from the wire against the
character protocol's rows and checked field by field against what is due,
answered text 14 {id, LAST_PART, "OK" or "WRONG <what came> WANT <what was
due>", ""}.

    92 an unlock session. The map entry (player 3 with agent 10, the account
      name "Kestrel" (message 48), 5,000 reward points in stat 11 (message
      232)), the offer of the page's service (message 195 naming NPC 30,
      then 201 of the service), and text 14 {MAP_ID, LAST_PART, "MAP", ""}.
      Then per page:
      0: message 76 {0, "Aldric Vane"} (the playing character's name) is
        due; answered with success (203 {0}).
      14: the offers of message 119 (the hero of word 5 with files 1201 and
        1202, not unlocked) are sent with the entry; message 57 {hero |
        0x0E000000} is due, answered with success (203 {14}).
      15: the list request of item type 27, message 57 {0x0F00001B}, is
        due; it is answered with the unlock list (131 of the components
        COMPONENT and COMPONENT_OTHER, both upgrading type 27, flushed by 132
        {15}); then message 75 {15, 0, [], [], 0, [COMPONENT], [1]} is due,
        answered with success (203 {15}).
      16: the list request of profession 2, message 57 {0x10020000}, is due;
        it is answered with the lists (223 {1, [skill]}, nothing unlocked,
        flushed by 224 {16}); then message 57 {skill | 0x10000000} is due,
        answered with success (203 {16}) and the account's skill unlock
        (account message 28 {skill, 0}).
      Then text 14 {DONE_ID, LAST_PART, "DONE", ""}; it serves until the
      client closes.

    97 hostile answers to the same pages: the entry of script 92, then for
      14 offers of heroes the client's table does not know (0xFFFF, 0x7FFF
      and 0) beside the hero of word 5; for 15 after the list request a list
      of an item that is not a component, an unknown id, and a component
      whose target type has no unlock kind; for 16 after the list request
      lists of skill ids past the table (3433, 0xFFFF, 0) beside the skill
      of word 5; for 0 an answer of another service (203 {7}) and a refusal
      with an unknown reason (197 {0, 255}). Then text 14 {DONE_ID,
      LAST_PART, "DONE", ""} and it serves until the client closes.

Standard library only.
"""
import struct

import accountproto
import charscripts
import itemproto

SCRIPT_UNLOCK = 92
SCRIPT_HOSTILE = 97
SCRIPTS = (SCRIPT_UNLOCK, SCRIPT_HOSTILE)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45

PLAYER, AGENT, NPC = 3, 10, 30
PLAYER_NAME, ACCOUNT_NAME = "Aldric Vane", "Kestrel"
POINTS = 5000
POINTS_STAT = 11

SERVICE_ACCT_NAME, SERVICE_HERO, SERVICE_ITEM, SERVICE_SKILL = 0, 14, 15, 16
# The requests of the unlock pages, as message 57's tagged id.
HERO_TAG = 0x0E000000
ITEM_LIST_TAG = 0x0F000000
ITEM_TYPE = 27
SKILL_TAG = 0x10000000
SKILL_LIST_BASE = 0x1000
SKILL_PROFESSION = 2
# The account protocol's message of a skill unlocked for the account.
ACCOUNT_SKILL_SET = 28
HERO_FILES = (1201, 1202)

# The item unlock page's components of item type 27 (cost 300); for the hostile script an item that
# is not a component, and a component whose target type has no unlock kind.
ITEM_TYPE_COMPONENT = 8
MOD_UPGRADE_KIND = 603
COMPONENT, COMPONENT_OTHER, NOT_COMPONENT, ODD_TARGET, UNKNOWN_ITEM = 801, 802, 803, 804, 899
COMPONENT_COST = 300


def _f32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def _component(item, type_, value, target):
    return [("item", 349, itemproto.basic(item, 1000 + item, type_, 0, value)),
            ("item", 351, [item] + itemproto.detail(0, 1, "\u1100", [(MOD_UPGRADE_KIND << 20) | (target << 8)]))]


def entry(service, wanted, hostile=False):
    """The map entry and the offer of the page: (protocol, id, values)."""
    c = "char"
    stats = [0] * 15
    stats[POINTS_STAT] = POINTS
    out = [
        (c, 48, [ACCOUNT_NAME, 1, 2, 3, 4, 5, 6]),
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, PLAYER_NAME]),
        (c, 232, stats),
    ]
    if service == SERVICE_ITEM:
        out += _component(COMPONENT, ITEM_TYPE_COMPONENT, COMPONENT_COST, ITEM_TYPE)
        out += _component(COMPONENT_OTHER, ITEM_TYPE_COMPONENT, COMPONENT_COST + 1, ITEM_TYPE)
        out += _component(NOT_COMPONENT, 0, 10, 0)
        out += _component(ODD_TARGET, ITEM_TYPE_COMPONENT, COMPONENT_COST, 45)
    out.append((c, 195, [NPC]))
    out.append((c, 201, [service, _f32(1.0)]))
    if service == SERVICE_HERO:
        offers = [(wanted & 0xFFFF, SKILL_PROFESSION, HERO_FILES[0], HERO_FILES[1], 0)]
        if hostile:
            offers = [(0xFFFF, 1, 0, 0, 1), (0x7FFF, 1, 0, 0, 0), (0, 1, 0, 0, 0)] + offers
        out.append((c, 119, [SERVICE_HERO, offers]))
    return out


def tagged(value):
    return "57 %d" % value


def unlock_item(item):
    """Message 75 of an item unlock as the server reads it: the kind, no gold
    or items given, no gold received, the component received once."""
    return "75 %d 0 [] [] 0 [%d] [1]" % (SERVICE_ITEM, item)


def send_all(link, messages):
    for module, mid, values in messages:
        link.send_clear(charscripts.encode(module, mid, values))


def run_unlock(link, service, wanted):
    send_all(link, entry(service, wanted))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    c = "char"
    if service == SERVICE_ACCT_NAME:
        charscripts.check_commands(link, ['76 %d "%s"' % (SERVICE_ACCT_NAME, PLAYER_NAME)])
    elif service == SERVICE_HERO:
        charscripts.check_commands(link, [tagged((wanted & 0xFFFF) | HERO_TAG)])
    elif service == SERVICE_ITEM:
        charscripts.check_commands(link, [tagged(ITEM_LIST_TAG | ITEM_TYPE)])
        send_all(link, [(c, 131, [[COMPONENT, COMPONENT_OTHER]]), (c, 132, [SERVICE_ITEM])])
        charscripts.check_commands(link, [unlock_item(COMPONENT)])
    elif service == SERVICE_SKILL:
        charscripts.check_commands(link, [tagged(((SKILL_PROFESSION & 0xFF) | SKILL_LIST_BASE) << 16)])
        send_all(link, [(c, 223, [1, [wanted]]), (c, 224, [SERVICE_SKILL])])
        charscripts.check_commands(link, [tagged((wanted & 0xFFFF) | SKILL_TAG)])
    send_all(link, [(c, 203, [service])])
    if service == SERVICE_SKILL:
        # The account's new unlock: the skill is set, with a notice.
        link.send_clear(accountproto.encode(ACCOUNT_SKILL_SET, [wanted & 0xFFFF, 0]))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_hostile(link, service, wanted):
    send_all(link, entry(service, wanted, hostile=True))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    c = "char"
    if service == SERVICE_ITEM:
        charscripts.check_commands(link, [tagged(ITEM_LIST_TAG | ITEM_TYPE)])
        send_all(link, [(c, 131, [[NOT_COMPONENT, UNKNOWN_ITEM, ODD_TARGET, 0xFFFFFFFF, COMPONENT]]),
                        (c, 132, [SERVICE_ITEM])])
    elif service == SERVICE_SKILL:
        charscripts.check_commands(link, [tagged(((SKILL_PROFESSION & 0xFF) | SKILL_LIST_BASE) << 16)])
        send_all(link, [(c, 223, [0, [3433, 0xFFFF, 0]]), (c, 223, [1, [0xFFFFFFFF, wanted, 3433]]),
                        (c, 224, [SERVICE_SKILL])])
    elif service == SERVICE_ACCT_NAME:
        send_all(link, [(c, 203, [7]), (c, 197, [SERVICE_ACCT_NAME, 255])])
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_UNLOCK:
        run_unlock(link, arg1, arg2)
    elif script == SCRIPT_HOSTILE:
        run_hostile(link, arg1, arg2)
