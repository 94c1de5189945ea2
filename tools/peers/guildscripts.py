"""The test server's scripts of the guild window's pages (gcpeer.py scripts
77 and 87), on guildproto.py's rows.

    77 the roster session: connect, the own guild (index 12, level 45) with
      its record and the player as its leader, a second guild (index 13,
      level 30) allied as a member, the message of the day, the roster of
      ROSTER (leader, officers online and offline, members seen minutes or
      hours ago, a guest and an invited player), the history of HISTORY and
      an alliance invitation; then text 14 {END_ID, LAST_PART, "END", ""}.
      It answers each guild request of the client with 305 {its cookie, 0}
      (not 185 and 186, which have none) and text 14 {message id,
      LAST_PART, the request decoded by guildproto.render, ""}, and serves
      until the client closes.
    87 hostile pages: the same guild, then members of rank 9 and of online
      state 7, alliance entries of state 5 and 0, a message of the day that
      fills its 256-unit field (255 characters and the end) and an author
      that fills its 20, then text 14 {END_ID,
      LAST_PART, "END", ""}; it answers requests as 77 does.

Standard library only.
"""
import guildproto

SCRIPT_ROSTER = 77
SCRIPT_HOSTILE = 87
SCRIPTS = (SCRIPT_ROSTER, SCRIPT_HOSTILE)

END_ID = 0xFFFF
LAST_PART = 0x80000000
TEXT_PART = 255

OWN, ALLY = 12, 13


def _guid(first):
    return bytes((first + j) & 0xFF for j in range(16))


def _cape():
    return [1, 2, 3, 2, 4, 50, 3]


def _guild(index, first, name, tag, level):
    return (288, [index, _guid(first), name, tag, level, 2] + _cape() + [1, 200, 11, 12, 13, 0])


# (name, shown name, inviter, note, online state, date, minutes last seen, rank)
ROSTER = [
    ("Egil", "", "Founder", "", 1, 0x2A0100, 0, 5),
    ("Sigrun", "", "Egil", "Quartermaster", 2, 0x2A0200, 0, 4),
    ("Halvard", "", "Egil", "", 0, 0x2A0300, 59, 4),
    ("Bo", "Bo the Bold", "Sigrun", "", 0, 0x2A0400, 180, 3),
    ("Cara", "", "Sigrun", "", 0, 0x2A0500, 300, 3),
    ("Dag", "", "Egil", "", 3, 0x2A0600, 0, 3),
    ("Gast", "", "Egil", "", 1, 0x2A0700, 0, 1),
    ("Neu", "", "Sigrun", "", 0, 0x2A0800, 0, 2),
]

HISTORY = ["Founded", "Reached level 20", "Allied with Eichenhain"]


def _start():
    messages = [(283, []), _guild(OWN, 0x30, "Nordwacht", "NW", 45)]
    messages.append((279, [OWN, _guid(0x30), 5]))
    messages.append(_guild(ALLY, 0x50, "Eichenhain", "EH", 30))
    return messages


def roster_session():
    messages = _start()
    messages.append((302, ["Meet at the hall", "Sigrun"]))
    messages += [(294, [name, shown, inviter, note, 0, state, date, seen, rank])
                 for name, shown, inviter, note, state, date, seen, rank in ROSTER]
    messages.append((277, [OWN, _guid(0x30), 3, 0x2A0000]))
    messages.append((277, [ALLY, _guid(0x50), 2, 0x2A0900]))
    messages += [(286, [0x2A0000 + k, text]) for k, text in enumerate(HISTORY)]
    messages.append((290, [_guid(0x90), "Allies", "AL", "Boss", 0x2A0A00, 2, 0]))
    return messages


def hostile_session():
    messages = _start()
    messages.append((294, ["Nine", "", "x", "", 0, 1, 0, 0, 9]))
    messages.append((294, ["Seven", "", "x", "", 0, 7, 0, 0, 3]))
    messages.append((294, ["Egil", "", "x", "", 0, 1, 0, 0, 5]))
    messages.append((277, [OWN, _guid(0x30), 3, 0]))
    messages.append((277, [ALLY, _guid(0x50), 5, 0]))
    messages.append((277, [ALLY, _guid(0x51), 0, 0]))
    messages.append((302, ["m" * 255, "a" * 19]))
    return messages


def run_script(link, script, arg1, arg2):
    messages = roster_session() if script == SCRIPT_ROSTER else hostile_session()
    for mid, values in messages:
        link.send_clear(guildproto.encode(mid, values))
    link.send(14, [END_ID, LAST_PART, "END", ""])
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        if mid in guildproto.CLIENT_ROWS:
            if mid not in (185, 186):
                link.send_clear(guildproto.encode(305, [values[0], 0]))
            text = guildproto.render(mid, values)[:TEXT_PART]
            link.send(14, [mid, LAST_PART, text, ""])
