"""The test servers' sweeps of server texts that are not coded text.

The game server (gcpeer.py script 57): every mission and party server row
that has a text field (missionproto.py, partyproto.py) is sent once for each
text of NON_CODED, with that text in every text field of the row (list
records included) and the rows' sample values elsewhere; then text 14
{END_ID, LAST_PART, "END", ""}; then the server serves until the client
closes.

The auth server (authpeer.py script "noncoded", see answer_auth): the
friend requests (26) are answered with a text of NON_CODED in the friend's
name (10, with a GUID of its own: 0xE0, n, then zeros) and in the text reply
(4), the n-th request with the n-th text; the renames (27) with the n-th
text of NON_CODED in the text reply (4); the client text (17) "SWEEP"
starts the sweep of every auth server row that
has a text field (authproto.py), sent once for each text of NON_CODED in
every text field and the rows' sample values elsewhere, the server text
(13) once for each code of AUTH_NOTICE_CODES; then the server text
{AUTH_END, 0, "END", ""}. Every other request is served as the normal
script serves it.

A client shows server texts only as coded text it checked, or as literal
parameters: none of these may reach an assertion.

Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import authproto  # noqa: E402
import missionproto  # noqa: E402
import msgproto as mp  # noqa: E402
import partyproto  # noqa: E402

SCRIPT_NON_CODED = 57
SCRIPTS = (SCRIPT_NON_CODED,)
END_ID = 0xFFFF
LAST_PART = 0x80000000
SEND_CHUNK = 4096

# Plain text; empty; format words and escapes of coded text; a value word
# followed by a format word (a coded string cut short); the largest units;
# more than any field holds (cut to the field's room).
NON_CODED = [
    "Hello",
    "",
    "\x01",
    "\x02\x03\x09",
    "[\\]",
    "\u0101\x05",
    "\u8123",
    "\uffff\uffff",
    "A" * 300,
]


def _with_text(values, kinds, text):
    """values with text (cut to each field's room) in every text field."""
    out = []
    for k, (kind, n) in enumerate(kinds):
        if kind == "list":
            rest = kinds[k + 1:]
            out.append([_with_text(record, rest, text) for record in values[k]])
            break
        out.append(text[:n - 1] if kind == "text" else values[k])
    return out


def messages():
    """(protocol name, id, encoded message) of the sweep, in order."""
    for name, proto in (("mission", missionproto), ("party", partyproto)):
        for mid in sorted(proto.SERVER):
            kinds = proto.SERVER[mid][1]
            if not any(kind == "text" for kind, _ in kinds):
                continue
            for text in NON_CODED:
                values = _with_text(proto.sample(mid), kinds, text)
                yield name, mid, proto.encode(mid, values)


def run_script(link, script, arg1, arg2):
    out = b""
    for _, _, msg in messages():
        out += msg
        if len(out) > SEND_CHUNK:
            link.send_clear(out)
            out = b""
    link.send_clear(out)
    link.send(14, [END_ID, LAST_PART, "END", ""])
    link.drain()


# ---------------------------------------------------------------------------
# The auth server's sweep.

AUTH_SCRIPT = "noncoded"
AUTH_END = 0xFFFF
AUTH_SWEEP = "SWEEP"
# The codes of server text 13 that the chat shows with a text of its own
# (code 123, which starts a new login, left out).
AUTH_NOTICE_CODES = (2, 23, 28, 31, 36, 37, 44, 52, 53, 54, 55, 65, 91, 117, 118, 231)


def _auth_with_text(mid, text):
    """Row mid's sample values with text (cut to each field's room) in every
    text field. The sample keeps one value per field word."""
    fields = authproto.SERVER[mid][1:]
    values = authproto.sample(mid)
    for k, w in enumerate(fields):
        if mp.ftype(w) == mp.STRING:
            values[k] = text[:mp.fcount(w) - 1]
    return values


def auth_messages():
    """(id, encoded message) of the auth sweep, in order."""
    for mid in sorted(authproto.SERVER):
        desc = authproto.SERVER[mid]
        if not any(mp.ftype(w) == mp.STRING for w in desc[1:]):
            continue
        for text in NON_CODED:
            values = _auth_with_text(mid, text)
            for code in AUTH_NOTICE_CODES if mid == 13 else (None,):
                if code is not None:
                    values[0] = code
                yield mid, mp.encode(desc, values)


def answer_auth(link, mid, values, state):
    """The noncoded script's answers; False for a request it leaves to the
    normal script."""
    if mid in (26, 27):
        n = state.get(mid, 0)
        state[mid] = n + 1
        trans, text = values[0], NON_CODED[n % len(NON_CODED)]
        if mid == 26:
            link.send(10, [trans, values[1], bytes([0xE0, n & 0xFF]) + bytes(14), text[:19]])
        link.send(4, [trans, text[:2047]])
        link.send(3, [trans, 0])
        return True
    if mid == 17 and values[0] == AUTH_SWEEP:
        out = b""
        for _, msg in auth_messages():
            out += msg
            if len(out) > SEND_CHUNK:
                link.send_clear(out)
                out = b""
        link.send_clear(out)
        link.send(13, [AUTH_END, 0, "END", ""])
        return True
    return False


if __name__ == "__main__":
    # The sweep's size: rows and messages per protocol.
    counts = {}
    for name, mid, _ in messages():
        rows, sent = counts.get(name, (set(), 0))
        rows.add(mid)
        counts[name] = (rows, sent + 1)
    for mid, _ in auth_messages():
        rows, sent = counts.get("auth", (set(), 0))
        rows.add(mid)
        counts["auth"] = (rows, sent + 1)
    for name, (rows, sent) in sorted(counts.items()):
        print("%s: %d rows, %d messages" % (name, len(rows), sent))
