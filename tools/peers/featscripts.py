"""The test server's script of the feat board and the credits (gcpeer.py
script 72), on the mission protocol's rows (missionproto.py).

    72 text 14 {MAP_ID, LAST_PART, "MAP", ""}; then it reads the client's
      messages and checks each against the feat requests of feat_requests
      in order, answering text 14 {id, LAST_PART, "OK" or "WRONG <what
      came> WANT <what was due>", ""}. After each request it sends the
      page's list (messages 401, then 402 {board, category}), and before
      the second it sends another board's list, which the window must
      leave alone. The client's switch back to the first page within 60
      seconds must send nothing (the next request read is the third
      page's). Then message 395 {CHAPTER} (the rolling credits), text 14
      {DONE_ID, LAST_PART, "DONE", ""}, and it serves until the client
      closes.

Standard library only.
"""
import charscripts
import missionproto

SCRIPT_FEAT = 72
SCRIPTS = (SCRIPT_FEAT,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45

BOARD, OTHER_BOARD, CHAPTER = 4, 5, 2
# The lists: category -> entries (place, score, detail, names).
LISTS = {
    0: [(0, 900, 1, ["Ann", "Bob"]), (1, 800, 1, ["Cy"]), (2, 700, 0, []), (3, 600, 1, ["Dee"])],
    1: [(0, 50, 1, ["Eve"])],
    2: [],
}


def feat_requests():
    """The client's message 139 {board, category} for the first page, the
    second and the third, rendered as the server reads them."""
    return ["139 %d %d" % (BOARD, category) for category in (0, 1, 2)]


def feat_list(board, category):
    out = []
    for place, score, detail, names in LISTS[category]:
        out.append(missionproto.encode(401, [board, detail, category, place, score, "Team %d" % place,
                                             [[n] for n in names]]))
    out.append(missionproto.encode(402, [board, category]))
    return out


def run_feat(link):
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    for k, due in enumerate(feat_requests()):
        mid, values = link.read()
        got = missionproto.render(mid, values) if mid in missionproto.CLIENT_ROWS else str(mid)
        link.send(14, [mid, LAST_PART, "OK" if got == due else ("WRONG %s WANT %s" % (got, due))[:255], ""])
        if k == 1:
            for data in feat_list(OTHER_BOARD, 1):
                link.send_clear(data)
        for data in feat_list(BOARD, k):
            link.send_clear(data)
    link.send_clear(missionproto.encode(395, [CHAPTER]))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_FEAT:
        run_feat(link)


assert charscripts.LAST_PART == LAST_PART
